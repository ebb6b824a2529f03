import { useEffect, useRef } from "react";
import { drawPetFrame } from "../../components/pet/spriteData";
import type { PetSpecies } from "../../types";

/** The pet standing still in the header; painted once per species. */
export function ActivityPetAvatar({ species }: { species: PetSpecies }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const context = canvasRef.current?.getContext("2d");
    if (context) drawPetFrame(context, species, "idle", 0, 50, 100, { canvasOffsetY: 2, suppressBodyMotion: true });
  }, [species]);
  return (
    <div className="activity-pet-avatar" role="img" aria-label={`Current pet: ${species}`}>
      <canvas ref={canvasRef} width={96} height={96} />
    </div>
  );
}
