import { act } from "react";
import { renderHook } from "../test/render";
import { APP_IDLE_DELAY_MS, useAppIdle } from "./useAppIdle";

describe("useAppIdle", () => {
  beforeEach(() => vi.useFakeTimers());

  it("turns idle after 90 s without input and back on the first pointer movement", () => {
    const { result } = renderHook(() => useAppIdle());
    expect(result.current).toBe(false);
    act(() => vi.advanceTimersByTime(APP_IDLE_DELAY_MS - 1));
    expect(result.current).toBe(false);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe(true);
    act(() => {
      window.dispatchEvent(new Event("pointermove"));
    });
    expect(result.current).toBe(false);
  });

  it.each(["pointerdown", "pointermove", "keydown", "focus"])("%s restarts the delay", (name) => {
    const { result } = renderHook(() => useAppIdle(1000));
    act(() => vi.advanceTimersByTime(900));
    act(() => {
      window.dispatchEvent(new Event(name));
    });
    act(() => vi.advanceTimersByTime(900));
    expect(result.current).toBe(false);
    act(() => vi.advanceTimersByTime(100));
    expect(result.current).toBe(true);
  });

  it("ignores other events and stops listening when unmounted", () => {
    const remove = vi.spyOn(window, "removeEventListener");
    const { result, unmount } = renderHook(() => useAppIdle(1000));
    act(() => {
      window.dispatchEvent(new Event("scroll"));
      vi.advanceTimersByTime(1000);
    });
    expect(result.current).toBe(true);
    unmount();
    expect(remove.mock.calls.map(([name]) => name).sort()).toEqual(["focus", "keydown", "pointerdown", "pointermove"]);
    expect(vi.getTimerCount()).toBe(0);
  });
});
