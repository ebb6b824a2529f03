import { useRef, useState, type KeyboardEvent, type ReactNode } from "react";

export interface PixelSelectOption<T extends string> {
  value: T;
  label: string;
  visual?: ReactNode;
  disabled?: boolean;
  /** The language of the label where it differs from the page's. */
  lang?: string;
}

export interface PixelSelectProps<T extends string> {
  id: string;
  value: T;
  options: readonly PixelSelectOption<T>[];
  onChange(value: T): void;
}

function OptionContent({ label, visual, lang }: { label: string; visual?: ReactNode; lang?: string }) {
  return (
    <span className="px-select-content">
      {visual !== undefined ? <span className="px-select-option-visual">{visual}</span> : null}
      <span className="px-select-value" lang={lang}>
        {label}
      </span>
    </span>
  );
}

/** A drop-down in the pixel look: a combobox button and, while open, a list of option buttons. */
export function PixelSelect<T extends string>({ id, value, options, onChange }: PixelSelectProps<T>) {
  const [open, setOpen] = useState(false);
  const shell = useRef<HTMLSpanElement>(null);
  const combo = useRef<HTMLButtonElement>(null);
  // Closing from inside the list hands the focus back to the combobox; the list's buttons go away.
  const closeToCombo = () => {
    setOpen(false);
    if (shell.current?.contains(document.activeElement) && document.activeElement !== combo.current) combo.current?.focus();
  };
  const selected = options.find((option) => option.value === value);

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key === "ArrowDown" || event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      setOpen(true);
    } else if (event.key === "Escape") {
      setOpen(false);
    }
  };

  return (
    <span
      ref={shell}
      className={open ? "px-select-shell open" : "px-select-shell"}
      onBlur={(event) => {
        const next = event.relatedTarget as Node | null;
        if (!next || !shell.current?.contains(next)) setOpen(false);
      }}
      onKeyDown={(event) => {
        if (event.key === "Escape") closeToCombo();
      }}
    >
      <button
        ref={combo}
        type="button"
        className="px-select"
        role="combobox"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={`${id}-menu`}
        onClick={() => setOpen((was) => !was)}
        onKeyDown={onKeyDown}
      >
        <OptionContent label={selected ? selected.label : String(value)} visual={selected?.visual} lang={selected?.lang} />
      </button>
      {open ? (
        <div id={`${id}-menu`} className="px-select-menu" role="listbox">
          {options.map((option) => {
            const active = option.value === value;
            return (
              <button
                key={option.value}
                type="button"
                role="option"
                aria-selected={active}
                className={active ? "px-select-option active" : "px-select-option"}
                disabled={option.disabled}
                onClick={() => {
                  if (option.disabled) return;
                  onChange(option.value);
                  closeToCombo();
                }}
              >
                <OptionContent label={option.label} visual={option.visual} lang={option.lang} />
              </button>
            );
          })}
        </div>
      ) : null}
    </span>
  );
}
