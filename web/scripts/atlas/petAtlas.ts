// The native sprite atlas, exported from the page painter: every frame of every species and
// behaviour painted onto a recording canvas and written down as rectangles of one colour.
import {
  PET_BEHAVIORS,
  PET_CANVAS_SIZE,
  PET_CELL_SIZE,
  PET_SPECIES,
  paintPetFrame,
  petAnimations,
  type PetBehavior,
  type PetSpecies,
} from "../../src/components/pet/spriteData";
import { CellCanvas, type Rgba } from "./cellCanvas";

export const ATLAS_GENERATED_FROM = "src/components/pet/spriteData.ts";

export interface AtlasRectangle {
  x: number;
  y: number;
  width: number;
  height: number;
  rgba: Rgba;
}

export interface AtlasFrame {
  species: PetSpecies;
  behavior: PetBehavior;
  frameIndex: number;
  rectangles: AtlasRectangle[];
}

export interface PetAtlas {
  generatedFrom: string;
  sourceSize: number;
  animations: Record<PetBehavior, { frameDurationMs: number; frameCount: number }>;
  frames: AtlasFrame[];
}

function sameColor(a: Rgba, b: Rgba): boolean {
  return a[0] === b[0] && a[1] === b[1] && a[2] === b[2] && a[3] === b[3];
}

// Row by row, left to right: grow each uncovered coloured cell into the widest run of its colour,
// then downward while the whole run below matches; emit it and mark its cells covered.
export function mergeCells(canvas: CellCanvas): AtlasRectangle[] {
  const { columns, rows, cellSize } = canvas;
  const covered = new Array<boolean>(columns * rows).fill(false);
  const free = (column: number, row: number, color: Rgba) =>
    !covered[row * columns + column] && sameColor(canvas.cellAt(column, row), color);
  const rectangles: AtlasRectangle[] = [];
  for (let row = 0; row < rows; row += 1) {
    for (let column = 0; column < columns; column += 1) {
      const color = canvas.cellAt(column, row);
      if (color[3] === 0 || covered[row * columns + column]) continue;
      let width = 1;
      while (column + width < columns && free(column + width, row, color)) width += 1;
      let height = 1;
      const runFits = (below: number) => {
        for (let c = column; c < column + width; c += 1) if (!free(c, below, color)) return false;
        return true;
      };
      while (row + height < rows && runFits(row + height)) height += 1;
      for (let r = row; r < row + height; r += 1)
        for (let c = column; c < column + width; c += 1) covered[r * columns + c] = true;
      rectangles.push({
        x: column * cellSize,
        y: row * cellSize,
        width: width * cellSize,
        height: height * cellSize,
        rgba: color,
      });
    }
  }
  return rectangles;
}

export function buildPetAtlas(): PetAtlas {
  const animations = Object.fromEntries(
    PET_BEHAVIORS.map((behavior) => [
      behavior,
      { frameDurationMs: petAnimations[behavior].frameDurationMs, frameCount: petAnimations[behavior].frames.length },
    ]),
  ) as PetAtlas["animations"];
  const frames: AtlasFrame[] = [];
  for (const species of PET_SPECIES) {
    for (const behavior of PET_BEHAVIORS) {
      for (let frameIndex = 0; frameIndex < animations[behavior].frameCount; frameIndex += 1) {
        const canvas = new CellCanvas(PET_CANVAS_SIZE, PET_CELL_SIZE);
        paintPetFrame(canvas, species, behavior, frameIndex, 100);
        frames.push({ species, behavior, frameIndex, rectangles: mergeCells(canvas) });
      }
    }
  }
  return { generatedFrom: ATLAS_GENERATED_FROM, sourceSize: PET_CANVAS_SIZE, animations, frames };
}

// Two-space JSON with each rectangle on one line, so that a changed shape reads as a small diff.
export function serializePetAtlas(atlas: PetAtlas): string {
  const q = JSON.stringify;
  const lines: string[] = [];
  lines.push("{");
  lines.push(`  "generatedFrom": ${q(atlas.generatedFrom)},`);
  lines.push(`  "sourceSize": ${atlas.sourceSize},`);
  lines.push(`  "animations": {`);
  const behaviors = Object.keys(atlas.animations) as PetBehavior[];
  behaviors.forEach((behavior, i) => {
    const animation = atlas.animations[behavior];
    lines.push(`    ${q(behavior)}: {`);
    lines.push(`      "frameDurationMs": ${animation.frameDurationMs},`);
    lines.push(`      "frameCount": ${animation.frameCount}`);
    lines.push(`    }${i + 1 < behaviors.length ? "," : ""}`);
  });
  lines.push("  },");
  lines.push(`  "frames": [`);
  atlas.frames.forEach((frame, i) => {
    lines.push("    {");
    lines.push(`      "species": ${q(frame.species)},`);
    lines.push(`      "behavior": ${q(frame.behavior)},`);
    lines.push(`      "frameIndex": ${frame.frameIndex},`);
    lines.push(`      "rectangles": [`);
    frame.rectangles.forEach((rect, j) => {
      const rgba = rect.rgba.join(", ");
      const comma = j + 1 < frame.rectangles.length ? "," : "";
      lines.push(
        `        { "x": ${rect.x}, "y": ${rect.y}, "width": ${rect.width}, "height": ${rect.height}, "rgba": [${rgba}] }${comma}`,
      );
    });
    lines.push("      ]");
    lines.push(`    }${i + 1 < atlas.frames.length ? "," : ""}`);
  });
  lines.push("  ]");
  lines.push("}");
  return lines.join("\n") + "\n";
}
