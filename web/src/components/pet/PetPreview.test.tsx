import { act } from "react";
import { installFakeCanvas } from "../../test/fakeCanvas";
import { cleanupRendered, render } from "../../test/render";
import { PetPreview, petBobOffset } from "./PetPreview";
import * as spriteData from "./spriteData";

function setVisibility(state: "visible" | "hidden") {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => state });
  act(() => document.dispatchEvent(new Event("visibilitychange")));
}

describe("PetPreview", () => {
  let draw: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "requestAnimationFrame", "cancelAnimationFrame"] });
    vi.setSystemTime(0);
    installFakeCanvas();
    draw = vi.spyOn(spriteData, "drawPetFrame");
  });
  afterEach(() => {
    cleanupRendered();
    setVisibility("visible");
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("draws once for a still pet and never again", () => {
    render(<PetPreview species="fox" />);
    act(() => vi.advanceTimersByTime(5000));
    expect(draw).toHaveBeenCalledTimes(1);
    expect(draw.mock.calls[0][3]).toBe(0);
  });

  it("draws an animated pet once per sprite frame, by a timer and not by animation frames", () => {
    const raf = vi.spyOn(window, "requestAnimationFrame");
    render(<PetPreview species="fox" behavior="walk" animated />);
    const frameMs = spriteData.petFrameDurationMs("walk", 50);
    act(() => vi.advanceTimersByTime(Math.ceil(frameMs * 10)));
    // The first frame at mount and one at each of the ten frame boundaries.
    expect(draw).toHaveBeenCalledTimes(11);
    const counters = draw.mock.calls.map((call) => spriteData.petFrameCounter("walk", call[3] as number, 50));
    expect(counters).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    expect(raf).not.toHaveBeenCalled();
  });

  it("bobs between exactly two heights, 0 and -3 px, each for 750 ms", () => {
    expect([0, 749, 750, 1499, 1500, 2250].map(petBobOffset)).toEqual([0, 0, -3, -3, 0, -3]);
    const root = render(<PetPreview species="fox" behavior="sleep" animated bob />);
    const canvas = root.querySelector("canvas")!;
    const seen: string[] = [canvas.style.getPropertyValue("--pet-bob")];
    for (let i = 0; i < 8; i++) {
      act(() => vi.advanceTimersByTime(375));
      seen.push(canvas.style.getPropertyValue("--pet-bob"));
    }
    expect(seen).toEqual(["0px", "0px", "-3px", "-3px", "0px", "0px", "-3px", "-3px", "0px"]);
  });

  it("sleeps while the page is hidden and draws the current frame when it shows again", () => {
    render(<PetPreview species="fox" behavior="walk" animated bob />);
    setVisibility("hidden");
    const drawn = draw.mock.calls.length;
    act(() => vi.advanceTimersByTime(10000));
    expect(draw).toHaveBeenCalledTimes(drawn);
    expect(vi.getTimerCount()).toBe(0);
    setVisibility("visible");
    expect(draw).toHaveBeenCalledTimes(drawn + 1);
    expect(draw.mock.calls.at(-1)![3]).toBe(10000);
  });
});
