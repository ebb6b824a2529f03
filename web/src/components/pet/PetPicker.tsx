import type { Texts } from "../../i18n/translations";
import type { PetSpecies } from "../../types";
import { PetPreview } from "./PetPreview";

export const PICKER_SPECIES: readonly PetSpecies[] = ["tomato", "fox", "kitten", "rabbit", "pupply", "pig"];

export interface PetPickerProps {
  ariaLabel: string;
  petNames: Texts["petNames"];
  value: string;
  onChange(species: PetSpecies): void;
}

/** The six species as still pictures; the selected one is pressed. */
export function PetPicker({ ariaLabel, petNames, value, onChange }: PetPickerProps) {
  return (
    <div className="pet-picker" role="group" aria-label={ariaLabel}>
      {PICKER_SPECIES.map((species) => {
        const name = petNames[species];
        const selected = species === value;
        return (
          <button
            key={species}
            type="button"
            className={selected ? "pet-choice active" : "pet-choice"}
            aria-label={name}
            title={name}
            data-label={name}
            aria-pressed={selected}
            onClick={() => onChange(species)}
          >
            <PetPreview species={species} />
          </button>
        );
      })}
    </div>
  );
}
