import { act } from "react";
import { AppRoot } from "./AppRoot";
import { setNativeIpc } from "./lib/bridge";
import { RenderErrorBoundary } from "./RenderErrorBoundary";
import { defaultSettings } from "./stores/settings";
import { FakeIpc } from "./test/fakeIpc";
import { flush, render } from "./test/render";

function openAt(search: string) {
  window.history.replaceState({}, "", `/index.html${search}`);
}

function coreFor(label: string): FakeIpc {
  const ipc = new FakeIpc(label)
    .answer("settings_get", { ...defaultSettings, pixelTheme: "neon" })
    .answer("timer_get_state", {
      phase: "idle",
      remainingSeconds: 1500,
      totalSeconds: 1500,
      completedFocusSessions: 0,
      isRunning: false,
      isPaused: false,
    });
  setNativeIpc(ipc);
  return ipc;
}

describe("AppRoot", () => {
  afterEach(() => openAt(""));

  it.each([
    ["?window=popover", "section.px-popover"],
    ["?window=settings", "main.px-settings"],
    ["?window=activity", "main.activity-panel"],
    ["?window=update", "main.update-window"],
    ["?window=notch", "main.notch-window > div.notch-shelf > canvas.pet-canvas"],
    ["?window=pet", "main.pet-window[aria-hidden='true']"],
  ])("%s renders %s", async (search, selector) => {
    openAt(search);
    coreFor("settings");
    const root = render(<AppRoot />);
    await flush();
    expect(root.querySelector(selector)).not.toBeNull();
  });

  it("takes the window kind from the window label when the query has none", async () => {
    openAt("");
    coreFor("settings");
    const root = render(<AppRoot />);
    await flush();
    expect(root.querySelector("main.px-settings")?.getAttribute("data-pixel-theme")).toBe("neon");
  });

  it.each([[""], ["?window="], ["?window=main"], ["?window=dock"]])(
    "renders nothing outside the application or for an unknown kind (%s)",
    async (search) => {
      openAt(search);
      const root = render(<AppRoot />);
      await flush();
      expect(root.innerHTML).toBe("");
    },
  );

  it("every window loads the settings and follows changes", async () => {
    openAt("?window=popover");
    const ipc = coreFor("popover");
    const root = render(<AppRoot />);
    await flush();
    expect(ipc.callsOf("settings_get")).toHaveLength(1);
    act(() => ipc.emit("settings:changed", { ...defaultSettings, pixelTheme: "pink" }));
    expect(root.querySelector(".px-popover")?.getAttribute("data-pixel-theme")).toBe("pink");
  });

  it.each([
    [{ fallbackReason: "no-notch" }, "Notch mode is unavailable on this display. Tindrel will stay in the menu bar.\nReason: no-notch"],
    [{ fallbackReason: null }, "Notch mode is unavailable on this display. Tindrel will stay in the menu bar."],
    [{ fallbackReason: "" }, "Notch mode is unavailable on this display. Tindrel will stay in the menu bar."],
    [null, "Notch mode is unavailable on this display. Tindrel will stay in the menu bar."],
  ])("alerts on notch:unavailable %j", async (payload, text) => {
    openAt("?window=settings");
    const ipc = coreFor("settings");
    const alert = vi.spyOn(window, "alert").mockImplementation(() => undefined);
    render(<AppRoot />);
    await flush();
    act(() => ipc.emit("notch:unavailable", payload));
    expect(alert).toHaveBeenCalledExactlyOnceWith(text);
  });
});

describe("RenderErrorBoundary", () => {
  function Broken(): never {
    throw new Error("boom");
  }

  it("shows the failure line and logs the error", () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const root = render(
      <RenderErrorBoundary>
        <Broken />
      </RenderErrorBoundary>,
    );
    const line = root.querySelector("main");
    expect(line?.textContent).toBe("Timer failed to render.");
    expect(line?.className).toBe("bg-app text-muted grid min-h-screen place-items-center px-5 text-center text-sm");
    expect(consoleError).toHaveBeenCalledWith("Tindrel render failed", expect.objectContaining({ message: "boom" }));
  });
});
