// A canvas stand-in that records what the pet painter draws as a grid of 4 x 4 cells, each
// transparent or one straight-alpha RGBA colour. It composites like a browser canvas (source-over
// with the global alpha) but refuses any fill that does not cover whole cells.
import type { PetCanvasContext } from "../../src/components/pet/spriteData";

export type Rgba = readonly [number, number, number, number];

const TRANSPARENT: Rgba = [0, 0, 0, 0];

interface DrawingState {
  transform: [number, number, number, number, number, number];
  fillStyle: string | CanvasGradient | CanvasPattern;
  globalAlpha: number;
  globalCompositeOperation: GlobalCompositeOperation;
  imageSmoothingEnabled: boolean;
}

export function parseHexColor(text: string): Rgba {
  const match = /^#([0-9a-f]{6})$/i.exec(text);
  if (!match) throw new Error(`unsupported colour ${text}: the painter uses #rrggbb colours`);
  const value = Number.parseInt(match[1], 16);
  return [(value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff, 255];
}

export class CellCanvas implements PetCanvasContext {
  readonly canvas: { width: number; height: number };
  readonly cellSize: number;
  readonly columns: number;
  readonly rows: number;
  private readonly cells: Rgba[];
  private state: DrawingState = {
    transform: [1, 0, 0, 1, 0, 0],
    fillStyle: "#000000",
    globalAlpha: 1,
    globalCompositeOperation: "source-over",
    imageSmoothingEnabled: true,
  };
  private readonly stack: DrawingState[] = [];

  constructor(size = 96, cellSize = 4) {
    if (size % cellSize !== 0) throw new Error("canvas size must be a whole number of cells");
    this.canvas = { width: size, height: size };
    this.cellSize = cellSize;
    this.columns = size / cellSize;
    this.rows = size / cellSize;
    this.cells = Array.from({ length: this.columns * this.rows }, () => TRANSPARENT);
  }

  get fillStyle() {
    return this.state.fillStyle;
  }
  set fillStyle(value) {
    this.state.fillStyle = value;
  }
  get globalAlpha() {
    return this.state.globalAlpha;
  }
  set globalAlpha(value: number) {
    // As a browser does: values outside 0..1 are ignored.
    if (Number.isFinite(value) && value >= 0 && value <= 1) this.state.globalAlpha = value;
  }
  get globalCompositeOperation() {
    return this.state.globalCompositeOperation;
  }
  set globalCompositeOperation(value: GlobalCompositeOperation) {
    this.state.globalCompositeOperation = value;
  }
  get imageSmoothingEnabled() {
    return this.state.imageSmoothingEnabled;
  }
  set imageSmoothingEnabled(value: boolean) {
    this.state.imageSmoothingEnabled = value;
  }

  save(): void {
    this.stack.push({ ...this.state, transform: [...this.state.transform] });
  }

  restore(): void {
    const previous = this.stack.pop();
    if (previous) this.state = previous;
  }

  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void {
    this.state.transform = [a, b, c, d, e, f];
  }

  translate(x: number, y: number): void {
    const [a, b, c, d, e, f] = this.state.transform;
    this.state.transform = [a, b, c, d, e + a * x + c * y, f + b * x + d * y];
  }

  scale(x: number, y: number): void {
    const [a, b, c, d, e, f] = this.state.transform;
    this.state.transform = [a * x, b * x, c * y, d * y, e, f];
  }

  clearRect(x: number, y: number, w: number, h: number): void {
    this.forEachCell(x, y, w, h, (index) => {
      this.cells[index] = TRANSPARENT;
    });
  }

  fillRect(x: number, y: number, w: number, h: number): void {
    if (this.state.globalCompositeOperation !== "source-over")
      throw new Error(`unsupported compositing ${this.state.globalCompositeOperation}`);
    if (typeof this.state.fillStyle !== "string") throw new Error("only plain colour fills are recorded");
    const [r, g, b, a] = parseHexColor(this.state.fillStyle);
    const sourceAlpha = (a / 255) * this.state.globalAlpha;
    this.forEachCell(x, y, w, h, (index) => {
      this.cells[index] = sourceOver([r, g, b], sourceAlpha, this.cells[index]);
    });
  }

  cellAt(column: number, row: number): Rgba {
    return this.cells[row * this.columns + column];
  }

  // Maps a rectangle through the transform onto the cell grid, clipped to the canvas.
  private forEachCell(x: number, y: number, w: number, h: number, visit: (index: number) => void): void {
    const [a, b, c, d, e, f] = this.state.transform;
    if (b !== 0 || c !== 0) throw new Error("rotated or skewed drawing is not recorded");
    const x0 = Math.max(0, Math.min(a * x + e, a * (x + w) + e));
    const x1 = Math.min(this.canvas.width, Math.max(a * x + e, a * (x + w) + e));
    const y0 = Math.max(0, Math.min(d * y + f, d * (y + h) + f));
    const y1 = Math.min(this.canvas.height, Math.max(d * y + f, d * (y + h) + f));
    if (x1 <= x0 || y1 <= y0) return;
    const size = this.cellSize;
    if ([x0, x1, y0, y1].some((v) => v % size !== 0))
      throw new Error(`drawing at ${x0},${y0} to ${x1},${y1} is off the ${size}-pixel grid`);
    for (let row = y0 / size; row < y1 / size; row += 1)
      for (let column = x0 / size; column < x1 / size; column += 1) visit(row * this.columns + column);
  }
}

function sourceOver(rgb: readonly [number, number, number], alpha: number, under: Rgba): Rgba {
  if (alpha <= 0) return under;
  const underAlpha = under[3] / 255;
  const outAlpha = alpha + underAlpha * (1 - alpha);
  const channel = (i: number) => Math.round((rgb[i] * alpha + under[i] * underAlpha * (1 - alpha)) / outAlpha);
  return [channel(0), channel(1), channel(2), Math.round(outAlpha * 255)];
}
