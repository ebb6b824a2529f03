// @vitest-environment node
import { readFileSync } from "node:fs";
import { PET_BEHAVIORS, PET_SPECIES, paintPetFrame } from "../../src/components/pet/spriteData";
import { ATLAS_PATH } from "./atlasPath";
import { CellCanvas } from "./cellCanvas";
import { buildPetAtlas, mergeCells, serializePetAtlas, type PetAtlas } from "./petAtlas";

const atlas = buildPetAtlas();

describe("committed atlas", () => {
  it("matches a fresh export of the painter (run `npm run export-atlas` after changing the painter)", () => {
    const committed = readFileSync(ATLAS_PATH, "utf8");
    expect(committed === serializePetAtlas(atlas)).toBe(true);
  });

  it("parses back to the exported atlas", () => {
    const parsed = JSON.parse(readFileSync(ATLAS_PATH, "utf8")) as PetAtlas;
    expect(parsed).toEqual(JSON.parse(JSON.stringify(atlas)));
  });
});

describe("exported atlas", () => {
  it("has the animation table and 96 frames in species, behaviour, index order", () => {
    expect(atlas.sourceSize).toBe(96);
    expect(atlas.animations).toEqual({
      idle: { frameDurationMs: 460, frameCount: 2 },
      walk: { frameDurationMs: 170, frameCount: 4 },
      sleep: { frameDurationMs: 500, frameCount: 6 },
      eat: { frameDurationMs: 190, frameCount: 2 },
      happy: { frameDurationMs: 150, frameCount: 2 },
    });
    const expectedOrder = PET_SPECIES.flatMap((species) =>
      PET_BEHAVIORS.flatMap((behavior) =>
        Array.from({ length: atlas.animations[behavior].frameCount }, (_, frameIndex) => `${species}/${behavior}/${frameIndex}`),
      ),
    );
    expect(atlas.frames.map((f) => `${f.species}/${f.behavior}/${f.frameIndex}`)).toEqual(expectedOrder);
    expect(expectedOrder).toHaveLength(96);
  });

  it("keeps the counts the native side relies on", () => {
    const all = atlas.frames.flatMap((f) => f.rectangles);
    expect(all).toHaveLength(4072);
    expect(new Set(all.map((r) => r.rgba.join(","))).size).toBe(42);
    for (const frame of atlas.frames) {
      expect(frame.rectangles.length).toBeGreaterThanOrEqual(30);
      expect(frame.rectangles.length).toBeLessThanOrEqual(54);
    }
  });

  it("keeps every rectangle on the grid, inside the canvas, opaque or the shadow", () => {
    for (const { x, y, width, height, rgba } of atlas.frames.flatMap((f) => f.rectangles)) {
      for (const v of [x, y, width, height]) expect(v % 4).toBe(0);
      expect(width).toBeGreaterThan(0);
      expect(height).toBeGreaterThan(0);
      expect(x + width).toBeLessThanOrEqual(96);
      expect(y + height).toBeLessThanOrEqual(96);
      if (rgba[3] !== 255) expect(rgba).toEqual([0, 0, 0, 56]);
    }
  });

  it("lists non-overlapping rectangles in row-major order of their corners", () => {
    for (const frame of atlas.frames) {
      const seen = new Set<number>();
      let previous = -1;
      for (const { x, y, width, height } of frame.rectangles) {
        const corner = (y / 4) * 24 + x / 4;
        expect(corner).toBeGreaterThan(previous);
        previous = corner;
        for (let row = y / 4; row < (y + height) / 4; row += 1)
          for (let column = x / 4; column < (x + width) / 4; column += 1) {
            expect(seen.has(row * 24 + column)).toBe(false);
            seen.add(row * 24 + column);
          }
      }
    }
  });

  it("starts the standing fox with its left ear and ends it with the shadow", () => {
    const fox = atlas.frames[0];
    expect(fox.rectangles[0]).toEqual({ x: 28, y: 20, width: 12, height: 4, rgba: [45, 27, 18, 255] });
    expect(fox.rectangles[fox.rectangles.length - 1]).toEqual({ x: 20, y: 76, width: 56, height: 8, rgba: [0, 0, 0, 56] });
  });

  it("loses no pixel: the rectangles repaint exactly the painted cells", () => {
    for (const frame of atlas.frames) {
      const painted = new CellCanvas();
      paintPetFrame(painted, frame.species, frame.behavior, frame.frameIndex, 100);
      const redrawn: string[] = Array.from({ length: 24 * 24 }, () => "0,0,0,0");
      for (const { x, y, width, height, rgba } of frame.rectangles)
        for (let row = y / 4; row < (y + height) / 4; row += 1)
          for (let column = x / 4; column < (x + width) / 4; column += 1) redrawn[row * 24 + column] = rgba.join(",");
      const expected = Array.from({ length: 24 * 24 }, (_, i) => painted.cellAt(i % 24, Math.floor(i / 24)).join(","));
      expect(redrawn).toEqual(expected);
    }
  });
});

describe("mergeCells", () => {
  it("grows right first, then down while the whole run matches", () => {
    const canvas = new CellCanvas(16, 4);
    canvas.fillStyle = "#ff0000";
    canvas.fillRect(0, 0, 12, 4); // row 0: columns 0-2
    canvas.fillRect(0, 4, 8, 8); // rows 1-2: columns 0-1
    canvas.fillStyle = "#00ff00";
    canvas.fillRect(8, 8, 4, 4);
    expect(mergeCells(canvas).map(({ x, y, width, height, rgba }) => [x, y, width, height, rgba.join(",")])).toEqual([
      [0, 0, 12, 4, "255,0,0,255"],
      [0, 4, 8, 8, "255,0,0,255"],
      [8, 8, 4, 4, "0,255,0,255"],
    ]);
  });

  it("gives nothing for a transparent canvas", () => {
    expect(mergeCells(new CellCanvas())).toEqual([]);
  });
});
