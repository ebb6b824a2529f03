// FIXME: stand-in for the page's pixel pet painter until it lands; then this file only re-exports it.
// Draws a plain block pet in the species' colours so the views can be laid out and tested meanwhile.
import type { PetBehavior, PetSpecies } from "../../types";

export interface PetFrameOptions {
  suppressBodyMotion?: boolean;
  canvasOffsetX?: number;
  canvasOffsetY?: number;
  canvasScale?: number;
}

const colours: Record<PetSpecies, [fur: string, shadow: string, outline: string, accent: string]> = {
  fox: ["#ee8732", "#a94d20", "#2d1b12", "#fff1d6"],
  kitten: ["#d8d3c8", "#8f8a82", "#26211f", "#fff0c7"],
  rabbit: ["#fff8ec", "#e5c8a6", "#2d2119", "#ffd1de"],
  tomato: ["#f04d37", "#a82720", "#2d1c17", "#4caf50"],
  pupply: ["#ffffff", "#dbeeff", "#1f1b18", "#7fb5ff"],
  pig: ["#f7a7bd", "#d86f94", "#3a1f2a", "#ffd0dc"],
};

const frameMs: Record<PetBehavior, number> = { idle: 460, walk: 170, sleep: 500, eat: 190, happy: 150 };

export function drawPetFrame(
  context: CanvasRenderingContext2D,
  species: PetSpecies,
  behavior: PetBehavior,
  timeMs: number,
  speed: number,
  opacity: number,
  options: PetFrameOptions = {},
): void {
  const factor = 1.65 - Math.min(100, Math.max(0, speed)) / 100;
  const counter = Math.floor(timeMs / (frameMs[behavior] * factor));
  const [fur, shade, outline, accent] = colours[species] ?? colours.tomato;
  const s = options.canvasScale ?? 1;
  context.save();
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.clearRect(0, 0, context.canvas.width, context.canvas.height);
  context.imageSmoothingEnabled = false;
  context.globalAlpha = Math.min(100, Math.max(0, opacity)) / 100;
  context.translate((options.canvasOffsetX ?? 0) + 48 * (1 - s), (options.canvasOffsetY ?? 0) + 96 * (1 - s));
  context.scale(s, s);
  const bob = options.suppressBodyMotion ? 0 : counter % 2 === 1 ? -1 : behavior === "sleep" ? 2 : 0;
  const r = 7 + bob;
  const cell = (x: number, y: number, w: number, h: number, colour: string) => {
    context.fillStyle = colour;
    context.fillRect(x * 4, y * 4, w * 4, h * 4);
  };
  cell(5, 19 + Math.max(bob, 0), 14, 2, "rgba(0,0,0,0.22)");
  cell(6, r + 2, 12, 10, outline);
  cell(7, r + 3, 10, 8, fur);
  cell(8, r + 10, 8, 1, shade);
  cell(8, r, 3, 2, outline);
  cell(13, r, 3, 2, outline);
  cell(9, r + 1, 1, 1, accent);
  cell(14, r + 1, 1, 1, accent);
  const closed = behavior === "sleep" || behavior === "happy";
  cell(9, r + 6, closed ? 2 : 1, closed ? 1 : 2, outline);
  cell(14, r + 6, closed ? 2 : 1, closed ? 1 : 2, outline);
  cell(11, r + 8, 2, 1, outline);
  const step = behavior === "walk" ? (counter % 2 === 0 ? -1 : 1) : 0;
  cell(8 + step, 17, 3, 1, outline);
  cell(14 - step, 17, 3, 1, outline);
  context.restore();
}

export function walkSwayOffset(_species: PetSpecies, _behavior: PetBehavior, _timeMs: number, _speed: number): number {
  return 0;
}

export function fitPetToShelf(
  _species: PetSpecies,
  _behavior: PetBehavior,
  _shelfHeight = 64,
): { canvasScale: number; canvasOffsetY: number } {
  return { canvasScale: 1, canvasOffsetY: -20 };
}
