import { CellCanvas, parseHexColor } from "../../../scripts/atlas/cellCanvas";
import {
  PET_BEHAVIORS,
  PET_SPECIES,
  clearPetCanvas,
  drawPetFrame,
  fitPetToShelf,
  paintPetFrame,
  petFrameCounter,
  petPalettes,
  petSpeedFactor,
  petVerticalBounds,
  walkSwayOffset,
  type PetBehavior,
  type PetFrameOptions,
  type PetSpeciesName,
} from "./spriteData";

function paint(
  species: PetSpeciesName,
  behavior: PetBehavior,
  counter: number,
  opacity = 100,
  options: PetFrameOptions = {},
): CellCanvas {
  const canvas = new CellCanvas();
  paintPetFrame(canvas, species, behavior, counter, opacity, options);
  return canvas;
}

const rgba = (hex: string) => [...parseHexColor(hex)];
const cell = (canvas: CellCanvas, column: number, row: number) => [...canvas.cellAt(column, row)];
const grid = (canvas: CellCanvas) =>
  Array.from({ length: 24 * 24 }, (_, i) => canvas.cellAt(i % 24, Math.floor(i / 24)).join(","));

describe("frame timing", () => {
  it.each([
    [-20, 1.65],
    [0, 1.65],
    [50, 1.15],
    [100, 0.65],
    [150, 0.65],
  ])("speed %d gives the factor %d", (speed, factor) => {
    expect(petSpeedFactor(speed)).toBeCloseTo(factor, 12);
  });

  it("advances a walking frame every 195.5 ms and an idle frame every 529 ms at speed 50", () => {
    expect(petFrameCounter("walk", 195, 50)).toBe(0);
    expect(petFrameCounter("walk", 196, 50)).toBe(1);
    expect(petFrameCounter("walk", 1955 + 1, 50)).toBe(10);
    expect(petFrameCounter("idle", 528, 50)).toBe(0);
    expect(petFrameCounter("idle", 530, 50)).toBe(1);
    expect(petFrameCounter("walk", 170 * 0.65 * 3 + 1, 100)).toBe(3);
  });

  it("draws the frame of the counter for that moment", () => {
    const drawn = new CellCanvas();
    drawPetFrame(drawn, "fox", "sleep", 500 * 1.15 * 3 + 1, 50, 100);
    expect(grid(drawn)).toEqual(grid(paint("fox", "sleep", 3)));
  });
});

describe("painting", () => {
  it("paints the standing fox with its ear outline, shadow and transparent corners", () => {
    const fox = paint("fox", "idle", 0);
    expect(cell(fox, 7, 5)).toEqual(rgba("#2d1b12"));
    expect(cell(fox, 5, 19)).toEqual([0, 0, 0, 56]);
    expect(cell(fox, 0, 0)).toEqual([0, 0, 0, 0]);
    expect(cell(fox, 23, 23)).toEqual([0, 0, 0, 0]);
  });

  it("blinks a walking pet whenever the counter mod 7 is 6, whichever walk frame shows", () => {
    const outline = rgba(petPalettes.kitten.outline);
    // Counters 2 and 6 both show walk frame 2 (no body lift): the blink is a line one row lower.
    expect(cell(paint("kitten", "walk", 6), 8, 14)).toEqual(outline);
    expect(cell(paint("kitten", "walk", 2), 8, 14)).not.toEqual(outline);
    expect(cell(paint("kitten", "walk", 13), 8, 14)).toEqual(outline);
    const still = new CellCanvas();
    drawPetFrame(still, "kitten", "walk", 0, 50, 100);
    expect(grid(still)).toEqual(grid(paint("kitten", "walk", 0)));
  });

  it("lets the pig look around while walking and the fox squint", () => {
    const pigEye = rgba(petPalettes.pig.eyeColor);
    // Walk frame 0 keeps the body at row 7: the eyes sit at row 13, moved -1, 0, +1, 0 cells.
    expect(cell(paint("pig", "walk", 0), 8, 13)).toEqual(pigEye);
    expect(cell(paint("pig", "walk", 4), 8, 13)).toEqual(pigEye);
    expect(cell(paint("pig", "walk", 2), 10, 13)).toEqual(pigEye);
    expect(cell(paint("pig", "walk", 2), 8, 13)).not.toEqual(pigEye);
    const fox = paint("fox", "walk", 0);
    expect(cell(fox, 8, 13)).toEqual(rgba(petPalettes.fox.outline));
    expect(cell(fox, 9, 14)).toEqual(rgba(petPalettes.fox.outline));
    expect(cell(fox, 8, 14)).not.toEqual(rgba(petPalettes.fox.outline));
  });

  it("keeps body, face and shadow still with suppressBodyMotion while tail and feet animate", () => {
    // Happy frame 0 lifts the fox two cells; suppressed, its body outline starts at row 9 as when idle.
    const lifted = paint("fox", "happy", 0);
    const still = paint("fox", "happy", 0, 100, { suppressBodyMotion: true });
    expect(cell(lifted, 11, 7)).toEqual(rgba(petPalettes.fox.outline));
    expect(cell(still, 11, 7)).toEqual([0, 0, 0, 0]);
    expect(cell(still, 11, 9)).toEqual(rgba(petPalettes.fox.outline));
    // The feet still move with the frame's foot offset (-1 in frame 0, +1 in frame 1).
    const frame1 = paint("fox", "happy", 1, 100, { suppressBodyMotion: true });
    expect(cell(still, 8, 17)).toEqual(rgba(petPalettes.fox.outline));
    expect(cell(frame1, 8, 17)).not.toEqual(rgba(petPalettes.fox.outline));
    expect(cell(frame1, 10, 17)).toEqual(rgba(petPalettes.fox.outline));
    expect(cell(still, 10, 17)).not.toEqual(rgba(petPalettes.fox.outline));
  });

  it("puts the tomato's stem above its head", () => {
    const tomato = paint("tomato", "idle", 0);
    expect(cell(tomato, 12, 3)).toEqual(rgba(petPalettes.tomato.outline));
    expect(cell(tomato, 12, 4)).toEqual(rgba(petPalettes.tomato.stripe));
    expect(cell(tomato, 13, 4)).toEqual(rgba(petPalettes.tomato.outline));
  });

  it("keeps the pig's snout while eating, with the chew blush and the food", () => {
    const pig = paint("pig", "eat", 0);
    expect(cell(pig, 10, 16)).toEqual(rgba(petPalettes.pig.outline));
    expect(cell(pig, 11, 17)).toEqual(rgba(petPalettes.pig.mouthColor));
    expect(cell(pig, 8, 15)).toEqual(rgba(petPalettes.pig.blush));
    expect(cell(pig, 9, 15)).not.toEqual(rgba(petPalettes.pig.blush));
    expect(cell(pig, 4, 15)).toEqual(rgba("#a7d37f"));
    expect(cell(pig, 5, 14)).toEqual(rgba("#f4f8b7"));
  });

  it("widens the blush inward when happy and shows none when idle", () => {
    const blush = rgba(petPalettes.rabbit.blush);
    // Happy frame 1 keeps the rabbit's body at row 7: blush row 14, cells 7 + 8 and 15 + 16.
    const happy = paint("rabbit", "happy", 1);
    for (const column of [7, 8, 15, 16]) expect(cell(happy, column, 14)).toEqual(blush);
    const idle = paint("rabbit", "idle", 0);
    for (const column of [7, 16]) expect(cell(idle, column, 14)).not.toEqual(blush);
  });

  it("raises the sleep marks to the upper right", () => {
    const marks = rgba("#8fc7ff");
    expect(cell(paint("kitten", "sleep", 0), 18, 5)).toEqual(marks);
    expect(cell(paint("kitten", "sleep", 0), 21, 3)).toEqual(marks);
    // Counter 5: k = 2 and the prop offset of the second sleep frame is -1.
    expect(cell(paint("kitten", "sleep", 5), 20, 2)).toEqual(marks);
    expect(cell(paint("kitten", "sleep", 5), 23, 0)).toEqual(marks);
  });

  it("paints the older blueEyePup exactly as the pupply", () => {
    for (const behavior of PET_BEHAVIORS)
      expect(grid(paint("blueEyePup", behavior, 1))).toEqual(grid(paint("pupply", behavior, 1)));
  });

  it("scales the opacity of every pixel, shadow included", () => {
    const half = paint("fox", "idle", 0, 50);
    expect(cell(half, 7, 5)).toEqual([...rgba(petPalettes.fox.outline).slice(0, 3), 128]);
    expect(cell(half, 5, 19)).toEqual([0, 0, 0, 28]);
    expect(grid(paint("fox", "idle", 0, 0)).every((c) => c === "0,0,0,0")).toBe(true);
    expect(grid(paint("fox", "idle", 0, 250))).toEqual(grid(paint("fox", "idle", 0, 100)));
  });

  it("clears an earlier frame whatever drawing state was left behind", () => {
    const canvas = paint("pig", "happy", 0);
    canvas.globalAlpha = 0.3;
    canvas.globalCompositeOperation = "destination-out";
    canvas.translate(40, 40);
    clearPetCanvas(canvas);
    expect(grid(canvas).every((c) => c === "0,0,0,0")).toBe(true);
    expect(canvas.globalAlpha).toBe(1);
    expect(canvas.globalCompositeOperation).toBe("source-over");
  });

  it("moves the pet by whole-cell canvas offsets", () => {
    const moved = paint("fox", "idle", 0, 100, { canvasOffsetX: -8, canvasOffsetY: 4 });
    expect(cell(moved, 5, 6)).toEqual(rgba(petPalettes.fox.outline));
    expect(cell(moved, 3, 20)).toEqual([0, 0, 0, 56]);
  });
});

describe("walk sway", () => {
  // One walk cycle at speed 50 is 170 x 1.15 x 4 = 782 ms.
  it.each([
    [0, 0],
    [195.5, -2],
    [391, -4],
    [782 + 391, 4],
    [782 + 586.5, 2],
  ])("a walking fox at %d ms is offset by %d pixels", (time, offset) => {
    expect(walkSwayOffset("fox", "walk", time, 50)).toBe(offset);
  });

  it("does not sway other behaviours", () => {
    expect(walkSwayOffset("tomato", "idle", 391, 50)).toBe(0);
  });
});

describe("shelf fitting", () => {
  it("bounds the standing fox from its ears to its shadow", () => {
    expect(petVerticalBounds("fox", "idle")).toEqual({ top: 16, bottom: 84 });
  });

  it("includes the props of sleeping and eating", () => {
    expect(petVerticalBounds("kitten", "sleep").top).toBe(0);
    expect(petVerticalBounds("kitten", "eat").bottom).toBeGreaterThanOrEqual(68);
  });

  it("draws the rabbit at 0.88 at most", () => {
    for (const behavior of PET_BEHAVIORS)
      expect(fitPetToShelf("rabbit", behavior, 400).canvasScale).toBeLessThanOrEqual(0.88);
  });

  it.each([64, 40])("keeps every pet inside a %d-pixel shelf", (shelf) => {
    for (const species of PET_SPECIES)
      for (const behavior of PET_BEHAVIORS) {
        const { canvasScale = 1, canvasOffsetY = 0 } = fitPetToShelf(species, behavior, shelf);
        const { top, bottom } = petVerticalBounds(species, behavior);
        const frameTop = canvasOffsetY + 96 * (1 - canvasScale);
        expect(frameTop + top * canvasScale).toBeGreaterThanOrEqual(-1e-9);
        expect(frameTop + bottom * canvasScale).toBeLessThanOrEqual(shelf + 1e-9);
      }
  });

  it("scales a pet taller than the shelf down to its height", () => {
    const { top, bottom } = petVerticalBounds("fox", "idle");
    expect(fitPetToShelf("fox", "idle", 34).canvasScale).toBeCloseTo(34 / (bottom - top), 12);
  });
});
