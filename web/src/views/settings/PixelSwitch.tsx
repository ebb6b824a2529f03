export interface PixelSwitchProps {
  on: boolean;
  disabled?: boolean;
  onToggle(next: boolean): void;
}

/** A switch: a pressed-state button whose click asks for the opposite value. */
export function PixelSwitch({ on, disabled = false, onToggle }: PixelSwitchProps) {
  return (
    <button type="button" className={on ? "px-toggle on" : "px-toggle"} aria-pressed={on} disabled={disabled} onClick={() => onToggle(!on)} />
  );
}
