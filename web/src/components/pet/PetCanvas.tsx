import { useEffect, useRef } from "react";
import { useAppIdle } from "../../hooks/useAppIdle";
import { useTimerSnapshot } from "../../hooks/useTimerSnapshot";
import { invoke } from "../../lib/core";
import { petBehaviorFor } from "../../stores/petBehavior";
import { petBehaviorStore } from "../../stores/petBehaviorStore";
import { useSettingsStore } from "../../stores/settingsStore";
import { timerStore, useTimerStore } from "../../stores/timerStore";
import { isPetSpecies, type PetSpecies } from "../../types";
import { clearPetCanvas, drawPetFrame, fitPetToShelf, walkSwayOffset } from "./spriteData";

export const NOTCH_CANVAS_WIDTH = 240;
export const NOTCH_CANVAS_HEIGHT = 96;
/** Where the pet's 96-pixel frame starts, so it sits in the middle of the canvas. */
export const NOTCH_PET_LEFT = (NOTCH_CANVAS_WIDTH - 96) / 2;
export const NOTCH_SHELF_HEIGHT = 64;
export const NOTCH_EATING_MS = 1400;

/**
 * The animated pet of the notch shelf. It reacts to the timer like the native pets, turns happy when clicked, and
 * reports its first frame so the core may show the window.
 */
export function PetCanvas(_props: { notchMode: boolean }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const snapshotArrived = useTimerSnapshot();
  const isAppIdle = useAppIdle();
  const hasLoadedSettings = useSettingsStore((s) => s.hasLoadedSettings);
  const storedSpecies = useSettingsStore((s) => s.petSpecies);
  const speed = useSettingsStore((s) => s.petSpeed);
  const opacity = useSettingsStore((s) => s.petOpacity);
  const phase = useTimerStore((s) => s.phase);
  const isRunning = useTimerStore((s) => s.isRunning);
  const isPaused = useTimerStore((s) => s.isPaused);
  const completedFocusSessions = useTimerStore((s) => s.completedFocusSessions);
  const species: PetSpecies = isPetSpecies(storedSpecies) ? storedSpecies : "tomato";
  const ready = hasLoadedSettings && snapshotArrived;

  // The count the pet has seen; a rise since then makes it eat. Starts at the store's count on mount.
  const lastSeenCount = useRef(timerStore.getState().completedFocusSessions);
  const lastDrawnSpecies = useRef<PetSpecies | null>(null);
  const readyReported = useRef(false);

  useEffect(() => {
    if (!ready) return;
    const fields = { phase, isRunning, isPaused, completedFocusSessions, isAppIdle };
    const behavior = petBehaviorFor({ ...fields, lastCompletedFocusSessions: lastSeenCount.current });
    const store = petBehaviorStore.getState();
    store.setBehavior(behavior);
    lastSeenCount.current = completedFocusSessions;
    if (behavior !== "eat") return;
    // After eating, whatever the timer asks for without the meal.
    const timer = window.setTimeout(() => petBehaviorStore.getState().setBehavior(petBehaviorFor(fields)), NOTCH_EATING_MS);
    return () => window.clearTimeout(timer);
  }, [ready, phase, isRunning, isPaused, completedFocusSessions, isAppIdle]);

  useEffect(() => {
    const canvas = canvasRef.current;
    const context = canvas?.getContext("2d");
    if (!canvas || !context) return;
    if (!ready) {
      clearPetCanvas(context);
      return;
    }
    let frame = 0;
    const paint = () => {
      const now = Date.now();
      const store = petBehaviorStore.getState();
      store.settleHappy();
      const behavior = petBehaviorStore.getState().behavior;
      if (lastDrawnSpecies.current !== species) {
        clearPetCanvas(context);
        lastDrawnSpecies.current = species;
      }
      const shelfHeight = canvas.parentElement?.clientHeight || NOTCH_SHELF_HEIGHT;
      const fit = fitPetToShelf(species, behavior, shelfHeight);
      drawPetFrame(context, species, behavior, now, speed, opacity, {
        canvasOffsetX: NOTCH_PET_LEFT + walkSwayOffset(species, behavior, now, speed),
        canvasOffsetY: fit.canvasOffsetY,
        canvasScale: fit.canvasScale,
      });
      if (!readyReported.current) {
        readyReported.current = true;
        invoke("notch_window_ready").catch(() => undefined);
      }
      frame = requestAnimationFrame(paint);
    };
    // The first pass runs at once: a hidden window may never be granted an animation frame.
    paint();
    return () => {
      cancelAnimationFrame(frame);
      clearPetCanvas(context);
    };
  }, [ready, species, speed, opacity]);

  return (
    <canvas
      ref={canvasRef}
      aria-label="Tindrel pet"
      className="pet-canvas"
      width={NOTCH_CANVAS_WIDTH}
      height={NOTCH_CANVAS_HEIGHT}
      onClick={() => petBehaviorStore.getState().triggerHappy()}
    />
  );
}
