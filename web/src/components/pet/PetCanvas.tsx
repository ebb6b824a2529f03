// FIXME: placeholder of the notch pet; the painter, the behaviour loop and the ready report are still to come.
import { petBehaviorStore } from "../../stores/petBehaviorStore";

export const NOTCH_CANVAS_WIDTH = 240;
export const NOTCH_CANVAS_HEIGHT = 96;

export function PetCanvas(_props: { notchMode: boolean }) {
  return (
    <canvas
      aria-label="Tindrel pet"
      className="pet-canvas"
      width={NOTCH_CANVAS_WIDTH}
      height={NOTCH_CANVAS_HEIGHT}
      onClick={() => petBehaviorStore.getState().triggerHappy()}
    />
  );
}
