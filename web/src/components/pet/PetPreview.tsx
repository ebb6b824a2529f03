import { useEffect, useRef } from "react";
import { useSettingsStore } from "../../stores/settingsStore";
import type { PetBehavior, PetSpecies } from "../../types";
import { drawPetFrame } from "./spriteData";

export interface PetPreviewProps {
  species: PetSpecies;
  behavior?: PetBehavior;
  animated?: boolean;
}

/** A 96 x 96 picture of the pet: still (time 0) or animated on every animation frame. */
export function PetPreview({ species, behavior = "idle", animated = false }: PetPreviewProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const speed = useSettingsStore((s) => s.petSpeed);

  useEffect(() => {
    const context = canvasRef.current?.getContext("2d");
    if (!context) return;
    const paint = () => drawPetFrame(context, species, behavior, animated ? Date.now() : 0, speed, 100);
    paint();
    if (!animated) return;
    let frame = 0;
    const loop = () => {
      paint();
      frame = requestAnimationFrame(loop);
    };
    frame = requestAnimationFrame(loop);
    return () => cancelAnimationFrame(frame);
  }, [species, behavior, animated, speed]);

  return <canvas ref={canvasRef} className="pet-option-preview" width={96} height={96} aria-hidden="true" />;
}
