import { vi } from "vitest";

/** A 2D context that records what is painted; jsdom has no canvas of its own. */
export interface FakeContext2D {
  canvas: HTMLCanvasElement;
  fills: number;
  clears: number;
  fillStyle: string;
  globalAlpha: number;
  globalCompositeOperation: string;
  imageSmoothingEnabled: boolean;
  save(): void;
  restore(): void;
  setTransform(): void;
  translate(): void;
  scale(): void;
  clearRect(): void;
  fillRect(): void;
}

/** Makes every canvas hand out a recording context (one per canvas); returns the contexts by canvas. */
export function installFakeCanvas(): Map<HTMLCanvasElement, FakeContext2D> {
  const contexts = new Map<HTMLCanvasElement, FakeContext2D>();
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
    let context = contexts.get(this);
    if (!context) {
      context = {
        canvas: this,
        fills: 0,
        clears: 0,
        fillStyle: "#000",
        globalAlpha: 1,
        globalCompositeOperation: "source-over",
        imageSmoothingEnabled: true,
        save() {},
        restore() {},
        setTransform() {},
        translate() {},
        scale() {},
        clearRect() {
          this.clears++;
        },
        fillRect() {
          this.fills++;
        },
      };
      contexts.set(this, context);
    }
    return context as unknown as CanvasRenderingContext2D;
  } as unknown as typeof HTMLCanvasElement.prototype.getContext);
  return contexts;
}
