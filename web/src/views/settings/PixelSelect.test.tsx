import { act, useState } from "react";
import { render } from "../../test/render";
import { PixelSelect } from "./PixelSelect";

const OPTIONS = [
  { value: "a", label: "Alpha" },
  { value: "b", label: "Beta", disabled: true },
  { value: "c", label: "Gamma", visual: "*" },
];

function Harness({ initial = "a" }: { initial?: string }) {
  const [value, setValue] = useState(initial);
  return (
    <div>
      <PixelSelect id="pick" value={value} options={OPTIONS} onChange={setValue} />
      <button type="button" id="elsewhere">
        elsewhere
      </button>
    </div>
  );
}

function mount(initial?: string) {
  const root = render(<Harness initial={initial} />);
  const combo = root.querySelector<HTMLButtonElement>("[role='combobox']")!;
  const menu = () => root.querySelector("#pick-menu");
  const key = (target: Element, key: string) => {
    const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
    act(() => void target.dispatchEvent(event));
    return event;
  };
  const option = (label: string) => [...root.querySelectorAll<HTMLButtonElement>("[role='option']")].find((o) => o.textContent?.includes(label))!;
  return { root, combo, menu, key, option };
}

describe("PixelSelect", () => {
  it("shows the selected label, or the raw value when no option matches", () => {
    expect(mount().combo.textContent).toBe("Alpha");
    expect(mount("zz").combo.textContent).toBe("zz");
  });

  it.each(["ArrowDown", "Enter", " "])("%j opens the list and suppresses the key's default", (name) => {
    const { combo, menu, key } = mount();
    const event = key(combo, name);
    expect(event.defaultPrevented).toBe(true);
    expect(menu()?.getAttribute("role")).toBe("listbox");
    expect(combo.getAttribute("aria-expanded")).toBe("true");
    expect(combo.getAttribute("aria-controls")).toBe("pick-menu");
  });

  it("hands the focus back to the combobox after a choice or Escape in the list", () => {
    const { combo, key, option } = mount();
    act(() => combo.click());
    act(() => option("Gamma").focus());
    act(() => option("Gamma").click());
    expect(document.activeElement).toBe(combo);
    act(() => combo.click());
    act(() => option("Alpha").focus());
    key(option("Alpha"), "Escape");
    expect(document.activeElement).toBe(combo);
  });

  it("chooses an enabled option, ignores a disabled one, and closes on Escape and on leaving focus", () => {
    const { root, combo, menu, key, option } = mount();
    act(() => combo.click());
    expect(option("Alpha").getAttribute("aria-selected")).toBe("true");
    act(() => option("Beta").click());
    expect(menu()).not.toBeNull();
    act(() => option("Gamma").click());
    expect(menu()).toBeNull();
    expect(combo.textContent).toBe("*Gamma");
    act(() => combo.click());
    key(option("Alpha"), "Escape");
    expect(menu()).toBeNull();
    act(() => combo.click());
    act(() => option("Alpha").focus());
    act(() => root.querySelector<HTMLButtonElement>("#elsewhere")!.focus());
    expect(menu()).toBeNull();
  });
});
