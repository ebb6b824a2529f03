export interface PixelSwitchProps {
  on: boolean;
  disabled?: boolean;
  onToggle(next: boolean): void;
}

/**
 * A switch: a pressed-state button whose click asks for the opposite value. A busy switch is marked unavailable
 * rather than disabled, so the keyboard focus stays on it while its change is being made.
 */
export function PixelSwitch({ on, disabled = false, onToggle }: PixelSwitchProps) {
  return (
    <button
      type="button"
      className={on ? "px-toggle on" : "px-toggle"}
      aria-pressed={on}
      aria-disabled={disabled || undefined}
      onClick={() => {
        if (!disabled) onToggle(!on);
      }}
    />
  );
}
