export interface MeterRowProps {
  label: string;
  value: number;
  min: number;
  max: number;
  onChange(value: number): void;
}

/** A labelled slider: an invisible range input over a bar filled to the value's percent. */
export function MeterRow({ label, value, min, max, onChange }: MeterRowProps) {
  return (
    <div className="px-meter-row">
      <span>{label}</span>
      <label className="px-meter">
        <input type="range" min={min} max={max} aria-label={label} value={value} onChange={(event) => onChange(Number(event.target.value))} />
        <i style={{ width: `${value}%` }} />
      </label>
      <b>{value}%</b>
    </div>
  );
}
