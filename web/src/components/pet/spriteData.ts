// The page's pixel-art pet painter. Every pet on the pages is painted here, and the native
// sprite atlas (src/window/canonical_pet/canonical_pet_atlas.json) is this painter's output written down:
// after changing a shape or colour run `npm run export-atlas` and commit the new atlas.

export type PetSpecies = "fox" | "kitten" | "rabbit" | "tomato" | "pupply" | "pig";
// The older stored name of the pupply; painted exactly as the pupply.
export type PetSpeciesName = PetSpecies | "blueEyePup";
export type PetBehavior = "idle" | "walk" | "sleep" | "eat" | "happy";

export const PET_SPECIES: readonly PetSpecies[] = ["fox", "kitten", "rabbit", "tomato", "pupply", "pig"];
export const PET_BEHAVIORS: readonly PetBehavior[] = ["idle", "walk", "sleep", "eat", "happy"];

export type TailStyle = "bigBrush" | "hookedThin" | "roundPuff" | "stem" | "blueCurl" | "curlyPig";
export type EarStyle = "sharpFox" | "smallCat" | "longUpright" | "leafCrown" | "softDrop" | "roundPig";

export interface PetPalette {
  fur: string;
  furShadow: string;
  accent: string;
  outline: string;
  blush: string;
  eyeColor: string;
  mouthColor: string;
  chest: string;
  stripe: string;
  tail: TailStyle;
  ear: EarStyle;
}

const pupplyPalette: PetPalette = {
  fur: "#ffffff",
  furShadow: "#dbeeff",
  accent: "#7fb5ff",
  outline: "#1f1b18",
  blush: "#ff9bc7",
  eyeColor: "#1266d9",
  mouthColor: "#1266d9",
  chest: "#f4fbff",
  stripe: "#5f8fe6",
  tail: "blueCurl",
  ear: "softDrop",
};

export const petPalettes: Record<PetSpeciesName, PetPalette> = {
  fox: {
    fur: "#ee8732",
    furShadow: "#a94d20",
    accent: "#fff1d6",
    outline: "#2d1b12",
    blush: "#f0a26d",
    eyeColor: "#2d1b12",
    mouthColor: "#2d1b12",
    chest: "#fff6de",
    stripe: "#7f3518",
    tail: "bigBrush",
    ear: "sharpFox",
  },
  kitten: {
    fur: "#d8d3c8",
    furShadow: "#8f8a82",
    accent: "#fff0c7",
    outline: "#26211f",
    blush: "#ff9bc7",
    eyeColor: "#26211f",
    mouthColor: "#ef8a8a",
    chest: "#efe9dc",
    stripe: "#7d7972",
    tail: "hookedThin",
    ear: "smallCat",
  },
  rabbit: {
    fur: "#fff8ec",
    furShadow: "#e5c8a6",
    accent: "#ffd1de",
    outline: "#2d2119",
    blush: "#ff8fb5",
    eyeColor: "#2d2119",
    mouthColor: "#c25a7a",
    chest: "#ffffff",
    stripe: "#d6a980",
    tail: "roundPuff",
    ear: "longUpright",
  },
  tomato: {
    fur: "#f04d37",
    furShadow: "#a82720",
    accent: "#4caf50",
    outline: "#2d1c17",
    blush: "#ffb0a0",
    eyeColor: "#2d1c17",
    mouthColor: "#7a1e1a",
    chest: "#ff725f",
    stripe: "#2f7d32",
    tail: "stem",
    ear: "leafCrown",
  },
  pupply: pupplyPalette,
  blueEyePup: pupplyPalette,
  pig: {
    fur: "#f7a7bd",
    furShadow: "#d86f94",
    accent: "#ffd0dc",
    outline: "#3a1f2a",
    blush: "#ff7fab",
    eyeColor: "#3a1f2a",
    mouthColor: "#9f365d",
    chest: "#ffc3d3",
    stripe: "#c84f7a",
    tail: "curlyPig",
    ear: "roundPig",
  },
};

export type PetEye = "open" | "working" | "closed" | "happy";
export type PetMouth = "quiet" | "chew" | "tinySmile";

export interface PetAnimationFrame {
  bodyOffsetY: number;
  footOffset: number;
  tailOffset: number;
  propOffsetY: number;
  eye: PetEye;
  mouth: PetMouth;
}

export interface PetAnimation {
  frameDurationMs: number;
  frames: readonly PetAnimationFrame[];
}

function frame(
  bodyOffsetY: number,
  footOffset: number,
  tailOffset: number,
  eye: PetEye,
  mouth: PetMouth,
  propOffsetY: number,
): PetAnimationFrame {
  return { bodyOffsetY, footOffset, tailOffset, propOffsetY, eye, mouth };
}

const sleepPair = [frame(2, 0, 0, "closed", "quiet", 0), frame(3, 0, 1, "closed", "quiet", -1)];

export const petAnimations: Record<PetBehavior, PetAnimation> = {
  idle: {
    frameDurationMs: 460,
    frames: [frame(0, 0, 0, "open", "quiet", 0), frame(-1, 0, 1, "open", "quiet", 0)],
  },
  walk: {
    frameDurationMs: 170,
    frames: [
      frame(0, -1, -1, "working", "quiet", 0),
      frame(-1, 1, 1, "working", "quiet", 0),
      frame(0, 1, -1, "working", "quiet", 0),
      frame(-1, -1, 1, "working", "quiet", 0),
    ],
  },
  sleep: { frameDurationMs: 500, frames: [...sleepPair, ...sleepPair, ...sleepPair] },
  eat: {
    frameDurationMs: 190,
    frames: [frame(0, 0, 0, "open", "chew", 0), frame(1, 0, 1, "closed", "chew", 1)],
  },
  happy: {
    frameDurationMs: 150,
    frames: [frame(-2, -1, -2, "happy", "tinySmile", 0), frame(0, 1, 2, "happy", "tinySmile", 0)],
  },
};

export interface SpeciesMotion {
  happyLift: number;
  walkLift: number;
  walkSwayPx: number;
  earTop: number;
  tailExtentTop: number;
  tailExtentBottom: number;
}

const pupplyMotion: SpeciesMotion = {
  happyLift: -3,
  walkLift: -1,
  walkSwayPx: 6,
  earTop: 1,
  tailExtentTop: -2,
  tailExtentBottom: 3,
};

export const speciesMotion: Record<PetSpeciesName, SpeciesMotion> = {
  fox: { happyLift: -2, walkLift: 0, walkSwayPx: 4, earTop: -2, tailExtentTop: -4, tailExtentBottom: 4 },
  kitten: { happyLift: -1, walkLift: 0, walkSwayPx: 2, earTop: 0, tailExtentTop: -2, tailExtentBottom: 2 },
  rabbit: { happyLift: -4, walkLift: 1, walkSwayPx: 4, earTop: -4, tailExtentTop: -1, tailExtentBottom: 4 },
  tomato: { happyLift: -2, walkLift: -1, walkSwayPx: 6, earTop: -2, tailExtentTop: -9, tailExtentBottom: -5 },
  pupply: pupplyMotion,
  blueEyePup: pupplyMotion,
  pig: { happyLift: -2, walkLift: -1, walkSwayPx: 4, earTop: 0, tailExtentTop: -1, tailExtentBottom: 4 },
};

export interface FaceMetrics {
  singleEyeX: readonly [number, number];
  wideEyeX: readonly [number, number];
  eyeRow: number;
  mouthCenterX: number;
  mouthRow: number;
  smileDropRow: number;
  blushX: readonly [number, number];
  blushRow: number;
}

const baseFace: FaceMetrics = {
  singleEyeX: [9, 14],
  wideEyeX: [8, 14],
  eyeRow: 6,
  mouthCenterX: 12,
  mouthRow: 8,
  smileDropRow: 9,
  blushX: [8, 15],
  blushRow: 8,
};
const pupplyFace: FaceMetrics = { ...baseFace, blushX: [9, 14], blushRow: 7 };

export const faceMetrics: Record<PetSpeciesName, FaceMetrics> = {
  fox: baseFace,
  kitten: baseFace,
  rabbit: { ...baseFace, blushX: [7, 16], blushRow: 7 },
  tomato: baseFace,
  pupply: pupplyFace,
  blueEyePup: pupplyFace,
  pig: baseFace,
};

export interface PetFrameOptions {
  suppressBodyMotion?: boolean;
  canvasOffsetX?: number;
  canvasOffsetY?: number;
  canvasScale?: number;
}

export const PET_CANVAS_SIZE = 96;
export const PET_CELL_SIZE = 4;
const SHADOW_COLOR = "#000000";
const SHADOW_OPACITY = 0.22;
const SLEEP_MARK_COLOR = "#8fc7ff";
const FOOD_COLOR = "#a7d37f";
const FOOD_HIGHLIGHT_COLOR = "#f4f8b7";

// The part of a 2D canvas context the painter uses; a browser context satisfies it, and so
// does the recording stand-in of the atlas export.
export interface PetCanvasContext {
  readonly canvas: { width: number; height: number };
  fillStyle: string | CanvasGradient | CanvasPattern;
  globalAlpha: number;
  globalCompositeOperation: GlobalCompositeOperation;
  imageSmoothingEnabled: boolean;
  save(): void;
  restore(): void;
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void;
  translate(x: number, y: number): void;
  scale(x: number, y: number): void;
  clearRect(x: number, y: number, w: number, h: number): void;
  fillRect(x: number, y: number, w: number, h: number): void;
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

function canonicalSpecies(species: PetSpeciesName): PetSpecies {
  return species === "blueEyePup" ? "pupply" : species;
}

export function petSpeedFactor(speed: number): number {
  return 1.65 - clamp(speed, 0, 100) / 100;
}

/** How long one sprite frame of the behaviour shows at the speed, in milliseconds. */
export function petFrameDurationMs(behavior: PetBehavior, speed: number): number {
  return petAnimations[behavior].frameDurationMs * petSpeedFactor(speed);
}

export function petFrameCounter(behavior: PetBehavior, timeMs: number, speed: number): number {
  return Math.floor(timeMs / petFrameDurationMs(behavior, speed));
}

export function bodyOffsetFor(species: PetSpeciesName, behavior: PetBehavior, frameBodyOffsetY: number): number {
  const motion = speciesMotion[species];
  if (behavior === "happy") return frameBodyOffsetY < 0 ? motion.happyLift : 0;
  if (behavior === "walk") return frameBodyOffsetY < 0 ? motion.walkLift : 0;
  return frameBodyOffsetY;
}

function feetRowFor(species: PetSpecies, behavior: PetBehavior, bodyOffset: number): number {
  if (species === "rabbit" || species === "pig") return 19 + bodyOffset;
  return behavior === "sleep" ? 18 : 17;
}

export function clearPetCanvas(context: PetCanvasContext): void {
  context.save();
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.globalAlpha = 1;
  context.globalCompositeOperation = "source-over";
  context.clearRect(0, 0, context.canvas.width, context.canvas.height);
  context.restore();
  context.globalAlpha = 1;
  context.globalCompositeOperation = "source-over";
}

type Cell = (x: number, y: number, w: number, h: number, color: string) => void;

function paintTail(cell: Cell, species: PetSpecies, palette: PetPalette, t: number): void {
  switch (species) {
    case "fox":
      cell(15, t - 4, 6, 8, palette.outline);
      cell(15, t - 3, 4, 6, palette.fur);
      cell(18, t - 4, 3, 4, palette.accent);
      cell(16, t + 2, 2, 1, palette.stripe);
      return;
    case "kitten":
      cell(17, t + 1, 5, 1, palette.outline);
      cell(21, t - 1, 1, 3, palette.outline);
      cell(20, t - 2, 1, 1, palette.furShadow);
      cell(18, t + 1, 2, 1, palette.fur);
      return;
    case "rabbit":
      cell(17, t + 1, 3, 3, palette.outline);
      cell(18, t + 2, 1, 1, palette.chest);
      return;
    case "tomato":
      // The tomato's tail is the stem on top of its head.
      cell(12, t - 9, 2, 4, palette.outline);
      cell(12, t - 8, 1, 2, palette.stripe);
      return;
    case "pupply":
      cell(17, t - 1, 4, 4, palette.outline);
      cell(18, t, 2, 2, palette.fur);
      cell(20, t - 2, 2, 2, palette.outline);
      cell(20, t - 1, 1, 1, palette.accent);
      return;
    case "pig":
      cell(17, t, 3, 3, palette.outline);
      cell(18, t + 1, 1, 1, palette.fur);
      cell(20, t - 1, 2, 2, palette.outline);
      cell(20, t, 1, 1, palette.accent);
      return;
  }
}

function paintEars(cell: Cell, species: PetSpecies, palette: PetPalette, r: number): void {
  switch (species) {
    case "fox":
      cell(7, r - 2, 3, 4, palette.outline);
      cell(14, r - 2, 3, 4, palette.outline);
      cell(8, r - 1, 1, 2, palette.accent);
      cell(15, r - 1, 1, 2, palette.accent);
      cell(8, r + 2, 1, 1, palette.stripe);
      cell(15, r + 2, 1, 1, palette.stripe);
      return;
    case "kitten":
      cell(7, r, 3, 3, palette.outline);
      cell(14, r, 3, 3, palette.outline);
      cell(8, r + 1, 1, 1, palette.chest);
      cell(15, r + 1, 1, 1, palette.chest);
      cell(10, r + 2, 4, 1, palette.stripe);
      return;
    case "rabbit":
      cell(8, r - 4, 3, 6, palette.outline);
      cell(14, r - 4, 3, 6, palette.outline);
      cell(9, r - 3, 1, 4, palette.accent);
      cell(15, r - 3, 1, 4, palette.accent);
      cell(10, r + 1, 1, 1, palette.furShadow);
      cell(16, r + 1, 1, 1, palette.furShadow);
      return;
    case "tomato":
      // The leaf crown.
      cell(11, r - 2, 3, 2, palette.outline);
      cell(8, r, 3, 1, palette.outline);
      cell(14, r, 3, 1, palette.outline);
      cell(11, r - 1, 2, 1, palette.accent);
      cell(9, r, 2, 1, palette.accent);
      cell(14, r, 2, 1, palette.accent);
      return;
    case "pupply":
      // Drop ears over the sides of the head.
      cell(4, r + 1, 4, 8, palette.outline);
      cell(15, r + 1, 4, 8, palette.outline);
      cell(5, r + 2, 2, 6, palette.fur);
      cell(16, r + 2, 2, 6, palette.fur);
      cell(5, r + 7, 2, 1, palette.accent);
      cell(16, r + 7, 2, 1, palette.accent);
      return;
    case "pig":
      cell(6, r, 4, 4, palette.outline);
      cell(14, r, 4, 4, palette.outline);
      cell(7, r + 1, 2, 2, palette.accent);
      cell(15, r + 1, 2, 2, palette.accent);
      cell(8, r + 3, 1, 1, palette.furShadow);
      cell(14, r + 3, 1, 1, palette.furShadow);
      return;
  }
}

function paintMarkings(cell: Cell, species: PetSpecies, palette: PetPalette, r: number): void {
  switch (species) {
    case "fox":
      cell(10, r + 5, 4, 5, palette.chest);
      cell(9, r + 6, 1, 2, palette.chest);
      cell(14, r + 6, 1, 2, palette.chest);
      return;
    case "kitten":
      cell(9, r + 4, 6, 1, palette.stripe);
      cell(10, r + 7, 4, 1, palette.chest);
      return;
    case "rabbit":
      cell(10, r + 6, 4, 4, palette.chest);
      cell(9, r + 7, 1, 1, palette.chest);
      cell(14, r + 7, 1, 1, palette.chest);
      return;
    case "pupply":
      cell(10, r + 6, 4, 4, palette.chest);
      cell(11, r + 9, 2, 1, palette.accent);
      return;
    case "tomato":
    case "pig":
      return;
  }
}

function paintBody(cell: Cell, species: PetSpecies, palette: PetPalette, r: number, h: number): void {
  if (species === "tomato") {
    cell(6, r + 2, 12, h, palette.outline);
    cell(7, r + 3, 10, h - 2, palette.fur);
    cell(9, r + 4, 6, 1, palette.chest);
    cell(8, r + 9, 8, 1, palette.furShadow);
    paintEars(cell, species, palette, r);
    return;
  }
  const x0 = species === "fox" ? 7 : 6;
  const w = species === "kitten" ? 11 : 12;
  cell(x0, r + 2, w, h, palette.outline);
  cell(x0 + 1, r + 3, w - 2, h - 2, palette.fur);
  paintEars(cell, species, palette, r);
  cell(8, r + 10, 8, 1, palette.furShadow);
  paintMarkings(cell, species, palette, r);
}

const PIG_LOOK_AROUND = [-1, 0, 1, 0];

function paintFace(
  cell: Cell,
  species: PetSpecies,
  palette: PetPalette,
  r: number,
  current: PetAnimationFrame,
  counter: number,
): void {
  const face = faceMetrics[species];
  const eyeColor = species === "pupply" ? palette.eyeColor : palette.outline;
  const eyeRow = r + face.eyeRow;
  const [leftEye, rightEye] = face.singleEyeX;
  const [leftWide, rightWide] = face.wideEyeX;
  const openEyes = (shift: number, color: string) => {
    cell(leftEye + shift, eyeRow, 1, 2, color);
    cell(rightEye + shift, eyeRow, 1, 2, color);
  };
  const closedEyes = () => {
    cell(leftWide, eyeRow, 2, 1, eyeColor);
    cell(rightWide, eyeRow, 2, 1, eyeColor);
  };

  switch (current.eye) {
    case "open":
      openEyes(0, eyeColor);
      break;
    case "closed":
    case "happy":
      closedEyes();
      break;
    case "working":
      if (counter % 7 === 6) {
        cell(leftWide, eyeRow + 1, 2, 1, eyeColor);
        cell(rightWide, eyeRow + 1, 2, 1, eyeColor);
      } else if (species === "fox") {
        cell(leftWide, eyeRow, 2, 1, eyeColor);
        cell(leftWide + 1, eyeRow + 1, 1, 1, eyeColor);
        cell(rightWide, eyeRow, 2, 1, eyeColor);
        cell(rightWide, eyeRow + 1, 1, 1, eyeColor);
      } else if (species === "pig") {
        openEyes(PIG_LOOK_AROUND[counter % 4], palette.eyeColor);
      } else {
        openEyes(0, eyeColor);
      }
      break;
  }

  const happy = current.eye === "happy";
  if (happy || current.mouth === "chew") {
    const [leftBlush, rightBlush] = face.blushX;
    const blushRow = r + face.blushRow;
    cell(leftBlush, blushRow, 1, 1, palette.blush);
    cell(rightBlush, blushRow, 1, 1, palette.blush);
    if (happy) {
      cell(leftBlush + 1, blushRow, 1, 1, palette.blush);
      cell(rightBlush - 1, blushRow, 1, 1, palette.blush);
    }
  }

  if (species === "pig") {
    // The pig's mouth is always its snout.
    cell(10, r + 9, 4, 3, palette.outline);
    cell(11, r + 9, 2, 2, palette.accent);
    cell(11, r + 10, 1, 1, palette.mouthColor);
    cell(12, r + 10, 1, 1, palette.mouthColor);
  } else {
    const mouthColor = species === "kitten" || species === "pupply" ? palette.mouthColor : palette.outline;
    const mouthRow = r + face.mouthRow;
    const centre = face.mouthCenterX;
    switch (current.mouth) {
      case "quiet":
        cell(centre - 1, mouthRow, 2, 1, mouthColor);
        break;
      case "tinySmile":
        cell(centre - 1, mouthRow, 1, 1, mouthColor);
        cell(centre, r + face.smileDropRow, 1, 1, mouthColor);
        break;
      case "chew":
        cell(centre - 2, mouthRow, 1, 1, mouthColor);
        cell(centre + 1, mouthRow, 1, 1, mouthColor);
        break;
    }
  }

  if (species === "kitten") {
    cell(6, r + 8, 2, 1, palette.outline);
    cell(16, r + 8, 2, 1, palette.outline);
    cell(7, r + 10, 2, 1, palette.outline);
    cell(15, r + 10, 2, 1, palette.outline);
  }
}

export function paintPetFrame(
  context: PetCanvasContext,
  species: PetSpeciesName,
  behavior: PetBehavior,
  frameCounter: number,
  opacity: number,
  options: PetFrameOptions = {},
): void {
  const kind = canonicalSpecies(species);
  const palette = petPalettes[kind];
  const animation = petAnimations[behavior];
  const current = animation.frames[frameCounter % animation.frames.length];

  clearPetCanvas(context);
  context.imageSmoothingEnabled = false;
  context.save();
  context.globalAlpha = clamp(opacity, 0, 100) / 100;
  const scale = options.canvasScale ?? 1;
  context.translate(
    (options.canvasOffsetX ?? 0) + (PET_CANVAS_SIZE * (1 - scale)) / 2,
    (options.canvasOffsetY ?? 0) + PET_CANVAS_SIZE * (1 - scale),
  );
  context.scale(scale, scale);

  const cell: Cell = (x, y, w, h, color) => {
    context.fillStyle = color;
    context.fillRect(x * PET_CELL_SIZE, y * PET_CELL_SIZE, w * PET_CELL_SIZE, h * PET_CELL_SIZE);
  };

  const b = options.suppressBodyMotion ? 0 : bodyOffsetFor(kind, behavior, current.bodyOffsetY);
  const r = 7 + b;
  const t = behavior === "sleep" ? 15 : 12 + current.tailOffset;
  const h = behavior === "sleep" ? 9 : 10;

  const alpha = context.globalAlpha;
  context.globalAlpha = alpha * SHADOW_OPACITY;
  cell(5, 19 + Math.max(b, 0), 14, 2, SHADOW_COLOR);
  context.globalAlpha = alpha;

  paintTail(cell, kind, palette, t);
  paintBody(cell, kind, palette, r, h);

  const feetRow = feetRowFor(kind, behavior, b);
  cell(8 + current.footOffset, feetRow, 3, 1, palette.outline);
  cell(14 - current.footOffset, feetRow, 3, 1, palette.outline);

  paintFace(cell, kind, palette, r, current, frameCounter);

  const p = current.propOffsetY;
  if (behavior === "sleep") {
    const k = frameCounter % 3;
    cell(18 + k, 5 - k + p, 1, 1, SLEEP_MARK_COLOR);
    cell(20 + k, 3 - k + p, 2, 1, SLEEP_MARK_COLOR);
  } else if (behavior === "eat") {
    cell(4, 15 + p, 3, 2, FOOD_COLOR);
    cell(5, 14 + p, 1, 1, FOOD_HIGHLIGHT_COLOR);
  }

  context.restore();
}

export function drawPetFrame(
  context: PetCanvasContext,
  species: PetSpeciesName,
  behavior: PetBehavior,
  timeMs: number,
  speed: number,
  opacity: number,
  options: PetFrameOptions = {},
): void {
  paintPetFrame(context, species, behavior, petFrameCounter(behavior, timeMs, speed), opacity, options);
}

export function walkSwayOffset(species: PetSpeciesName, behavior: PetBehavior, timeMs: number, speed: number): number {
  if (behavior !== "walk") return 0;
  const cycle = petAnimations.walk.frameDurationMs * petSpeedFactor(speed) * 4;
  const o = ((timeMs % (2 * cycle)) + 2 * cycle) % (2 * cycle);
  const sign = o < cycle ? -1 : 1;
  const q = (o % cycle) / cycle;
  const wave = q < 0.5 ? 2 * q : 2 * (1 - q);
  const offset = Math.round(sign * speciesMotion[species].walkSwayPx * wave);
  return offset || 0; // no -0 at the turning points
}

export interface PetVerticalBounds {
  top: number;
  bottom: number;
}

export function petVerticalBounds(species: PetSpeciesName, behavior: PetBehavior): PetVerticalBounds {
  const kind = canonicalSpecies(species);
  const motion = speciesMotion[kind];
  const frames = petAnimations[behavior].frames;
  const bodyOffsets = frames.map((f) => bodyOffsetFor(kind, behavior, f.bodyOffsetY));
  const tailOffsets = frames.map((f) => f.tailOffset);
  const minBody = Math.min(...bodyOffsets);
  const maxBody = Math.max(...bodyOffsets);
  const tailBase = behavior === "sleep" ? 15 : 12;
  const h = behavior === "sleep" ? 9 : 10;

  const headTop = 7 + minBody + motion.earTop;
  const bodyBottom = 7 + maxBody + 2 + h;
  const feetBottom = feetRowFor(kind, behavior, maxBody) + 1;
  const shadowBottom = 19 + Math.max(maxBody, 0) + 2;
  const tailTop = tailBase + Math.min(...tailOffsets) + motion.tailExtentTop;
  const tailBottom = tailBase + Math.max(...tailOffsets) + motion.tailExtentBottom;

  let top = Math.min(headTop, tailTop);
  let bottom = Math.max(bodyBottom, feetBottom, shadowBottom, tailBottom);
  if (behavior === "sleep") {
    top = Math.min(top, 0);
    bottom = Math.max(bottom, 6);
  } else if (behavior === "eat") {
    top = Math.min(top, 14);
    bottom = Math.max(bottom, 17);
  }
  return { top: top * PET_CELL_SIZE, bottom: bottom * PET_CELL_SIZE };
}

export function shelfScaleFor(species: PetSpeciesName, behavior: PetBehavior, shelfHeight = 64): number {
  const { top, bottom } = petVerticalBounds(species, behavior);
  const ceiling = canonicalSpecies(species) === "rabbit" ? 0.88 : 1;
  return Math.min(ceiling, Math.max(0.1, shelfHeight) / Math.max(1, bottom - top), 1);
}

export function fitPetToShelf(species: PetSpeciesName, behavior: PetBehavior, shelfHeight = 64): PetFrameOptions {
  const { top, bottom } = petVerticalBounds(species, behavior);
  const s = shelfScaleFor(species, behavior, shelfHeight);
  const u = PET_CANVAS_SIZE * (1 - s);
  const preferredTop = -20 + u;
  // The drawn top stays at or below 0 and the drawn bottom at or above H; when the pet is
  // taller than the shelf the two limits swap and the smaller one is the lower limit.
  const topLimit = -top * s;
  const bottomLimit = shelfHeight - bottom * s;
  const low = Math.min(topLimit, bottomLimit);
  const high = Math.max(topLimit, bottomLimit);
  const clampedTop = Math.min(Math.max(preferredTop, low), high);
  return { canvasScale: s, canvasOffsetY: clampedTop - u };
}
