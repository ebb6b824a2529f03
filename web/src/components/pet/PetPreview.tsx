import { useEffect, useRef } from "react";
import { useSettingsStore } from "../../stores/settingsStore";
import type { PetBehavior, PetSpecies } from "../../types";
import { drawPetFrame, petFrameCounter, petFrameDurationMs } from "./spriteData";

/** The bob lifts the pet by 3 px for one half of every 1.5 s and sets it down for the other. */
export const PET_BOB_HALF_PERIOD_MS = 750;
export const PET_BOB_LIFT_PX = 3;

/** The bob's offset at a time: 0 or -3 px, nothing in between. */
export function petBobOffset(timeMs: number): number {
  return Math.floor(timeMs / PET_BOB_HALF_PERIOD_MS) % 2 === 1 ? -PET_BOB_LIFT_PX : 0;
}

export interface PetPreviewProps {
  species: PetSpecies;
  behavior?: PetBehavior;
  animated?: boolean;
  /** Puts the bob's offset into the canvas's `--pet-bob`, for a style that moves it. */
  bob?: boolean;
}

/**
 * A 96 x 96 picture of the pet: still (time 0) or animated. An animated pet is drawn by a timer that wakes
 * only when a sprite frame or the bob changes, and sleeps while the page is hidden: drawing on every
 * animation frame would keep the page redrawing at the display's rate.
 */
export function PetPreview({ species, behavior = "idle", animated = false, bob = false }: PetPreviewProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const speed = useSettingsStore((s) => s.petSpeed);

  useEffect(() => {
    const canvas = canvasRef.current;
    const context = canvas?.getContext("2d");
    if (!canvas || !context) return;
    if (!animated) {
      drawPetFrame(context, species, behavior, 0, speed, 100);
      return;
    }
    let timer: number | undefined;
    let shownFrame = -1;
    let shownBob: number | null = null;
    const step = () => {
      const now = Date.now();
      const frame = petFrameCounter(behavior, now, speed);
      if (frame !== shownFrame) {
        drawPetFrame(context, species, behavior, now, speed, 100);
        shownFrame = frame;
      }
      let wait = (frame + 1) * petFrameDurationMs(behavior, speed) - now;
      if (bob) {
        const offset = petBobOffset(now);
        if (offset !== shownBob) {
          canvas.style.setProperty("--pet-bob", `${offset}px`);
          shownBob = offset;
        }
        wait = Math.min(wait, PET_BOB_HALF_PERIOD_MS - (now % PET_BOB_HALF_PERIOD_MS));
      }
      timer = window.setTimeout(step, Math.max(1, Math.ceil(wait)));
    };
    const onVisibilityChange = () => {
      window.clearTimeout(timer);
      if (document.visibilityState !== "hidden") step();
    };
    // The first frame is drawn at once, even in a hidden page, so the window shows a pet when it opens.
    step();
    if (document.visibilityState === "hidden") window.clearTimeout(timer);
    document.addEventListener("visibilitychange", onVisibilityChange);
    return () => {
      window.clearTimeout(timer);
      document.removeEventListener("visibilitychange", onVisibilityChange);
    };
  }, [species, behavior, animated, bob, speed]);

  return <canvas ref={canvasRef} className="pet-option-preview" width={96} height={96} aria-hidden="true" />;
}
