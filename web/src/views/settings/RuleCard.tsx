import { clampStep } from "./settingsModel";

export interface RuleCardProps {
  label: string;
  fieldId: string;
  max: number;
  value: number;
  onChange(value: number): void;
}

/** One phase length with its stepper: minus, a number field and plus, all clamped to 1 to the maximum. */
export function RuleCard({ label, fieldId, max, value, onChange }: RuleCardProps) {
  const change = (next: number) => onChange(clampStep(next, max));
  return (
    <section className="px-rule-card">
      <span>{label}</span>
      <div className="px-stepper">
        <button type="button" aria-label={`${label} -`} onClick={() => change(value - 1)}>
          {"\u2212"}
        </button>
        <input id={fieldId} type="number" min={1} max={max} value={value} onChange={(event) => change(event.target.valueAsNumber)} />
        <button type="button" aria-label={`${label} +`} onClick={() => change(value + 1)}>
          +
        </button>
      </div>
    </section>
  );
}
