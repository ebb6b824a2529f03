import { act } from "react";
import * as spriteData from "../../components/pet/spriteData";
import { setNativeIpc } from "../../lib/bridge";
import { defaultSettings } from "../../stores/settings";
import { settingsStore } from "../../stores/settingsStore";
import { FakeIpc } from "../../test/fakeIpc";
import { flush, render } from "../../test/render";
import type { FocusStatistics } from "../../types";
import { ActivityWindow } from "./ActivityWindow";

function core(statistics: Partial<FocusStatistics> | null): FakeIpc {
  const ipc = new FakeIpc("activity").answer("activity_hide", null).answer("framework:set-size", null);
  if (statistics) {
    const full = { totalFocusSeconds: 0, todayFocusSeconds: 0, todaySessions: 0, totalSessions: 0, currentStreakDays: 0, longestStreakDays: 0, ...statistics };
    ipc
      .answer("focus_heatmap", [])
      .answer("focus_hourly_summary", [{ hour: 9, focusSeconds: 1500, sessionCount: 1 }])
      .answer("focus_streak", { currentStreakDays: full.currentStreakDays, longestStreakDays: full.longestStreakDays })
      .answer("focus_statistics", full);
  }
  setNativeIpc(ipc);
  return ipc;
}

async function mount(statistics: Partial<FocusStatistics> | null) {
  const ipc = core(statistics);
  const root = render(<ActivityWindow />);
  await flush();
  const $ = (selector: string) => root.querySelector(selector) as HTMLElement;
  const tab = (id: string) => $(`#activity-tab-${id}`) as HTMLButtonElement;
  return { ipc, root, $, tab };
}

describe("ActivityWindow", () => {
  it("moves between tabs by keyboard and click, the focus following", async () => {
    const { $, tab } = await mount({});
    expect(tab("map").getAttribute("aria-selected")).toBe("true");
    expect($(".activity-map-view")).not.toBeNull();
    const steps: [string, string][] = [
      ["ArrowLeft", "badges"],
      ["ArrowLeft", "insights"],
      ["ArrowRight", "badges"],
      ["ArrowRight", "map"],
      ["End", "badges"],
      ["Home", "map"],
    ];
    for (const [key, expected] of steps) {
      const selected = $("[role='tab'][aria-selected='true']");
      const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
      await act(async () => {
        selected.dispatchEvent(event);
        await new Promise((done) => requestAnimationFrame(() => done(null)));
      });
      expect(event.defaultPrevented).toBe(true);
      expect(document.activeElement?.id).toBe(`activity-tab-${expected}`);
      expect($("#activity-panel-current").getAttribute("aria-labelledby")).toBe(`activity-tab-${expected}`);
      expect(tab(expected).tabIndex).toBe(0);
    }
    const other = new KeyboardEvent("keydown", { key: "a", bubbles: true, cancelable: true });
    act(() => void tab("map").dispatchEvent(other));
    expect(other.defaultPrevented).toBe(false);
    act(() => tab("insights").click());
    expect($(".activity-insights-view")).not.toBeNull();
  });

  it("shows the empty expedition when a command fails", async () => {
    const { $, root, tab } = await mount(null);
    expect(root.querySelectorAll(".activity-map-day.activity-map-level-0")).toHaveLength(35);
    expect($(".activity-buddy-note p").textContent).toBe(
      "Complete a Focus and your companion will summarize your real rhythm here.",
    );
    expect($(".activity-footer span").textContent).toBe("LOCAL FOCUS RECORDS");
    act(() => tab("insights").click());
    expect($(".activity-week-empty").textContent).toBe("NO WEEKLY FOCUS YET");
    expect($(".activity-start-hour-note").textContent).toBe("NO START HOUR YET");
    act(() => tab("badges").click());
    expect($(".activity-badge-summary strong").textContent).toBe("0 / 18");
    expect(root.querySelectorAll(".activity-badge-summary strong")[1].textContent).toBe("Three-Day Crew");
  });

  it("with every camp and badge reached shows full meters", async () => {
    const { $, root, tab } = await mount({ currentStreakDays: 70, longestStreakDays: 70, totalSessions: 500, totalFocusSeconds: 1_800_000 });
    expect($(".activity-next-checkpoint strong").textContent).toBe("All current streak camps reached");
    expect($(".activity-checkpoint-meter i").style.width).toBe("100%");
    expect($(".activity-streak-pill strong").textContent).toBe("70");
    act(() => tab("badges").click());
    const summary = root.querySelectorAll(".activity-badge-summary strong");
    expect([summary[0].textContent, summary[1].textContent]).toEqual(["18 / 18", "ALL MILESTONES REACHED"]);
    expect($(".activity-badge-summary-meter i").style.width).toBe("100%");
    expect(root.querySelectorAll(".activity-badge-card.earned")).toHaveLength(18);
  });

  it("shows the streak checkpoint and the buddy note of a short history", async () => {
    const { $, root } = await mount({ currentStreakDays: 5, longestStreakDays: 5, totalSessions: 3, totalFocusSeconds: 4500 });
    expect($(".activity-next-checkpoint strong").textContent).toBe("5 / 7 DAYS");
    expect($(".activity-checkpoint-meter i").style.width).toBe("71%");
    expect($(".activity-buddy-note p").textContent).toBe("09:00 is your most common Focus start. This week matches last week.");
    expect([...root.querySelectorAll(".activity-map-stat strong")].map((s) => s.textContent)).toEqual(["0", "0", "3"]);
    expect(root.querySelectorAll(".activity-map-stat small")[2].textContent).toBe("1H 15M");
  });

  it("Done hides the window and the avatar paints the stored species once", async () => {
    const draw = vi.spyOn(spriteData, "drawPetFrame");
    settingsStore.setState({ petSpecies: "pig" });
    const { ipc, $, root } = await mount({});
    expect($(".activity-pet-avatar").getAttribute("aria-label")).toBe("Current pet: pig");
    expect(draw.mock.calls.map((c) => c.slice(1))).toEqual([
      ["pig", "idle", 0, 50, 100, { canvasOffsetY: 2, suppressBodyMotion: true }],
    ]);
    act(() => [...root.querySelectorAll("button")].find((b) => b.textContent === "Done")!.click());
    await flush();
    expect(ipc.callsOf("activity_hide")).toEqual([{}]);
  });

  it("reads the saved settings again when it mounts, so a window created at start shows the current theme", async () => {
    settingsStore.setState({ pixelTheme: "tomato", petSpecies: "tomato" });
    const ipc = core({});
    ipc.answer("settings_get", { ...defaultSettings, pixelTheme: "pink", petSpecies: "rabbit" });
    const root = render(<ActivityWindow />);
    await flush();
    expect(ipc.callsOf("settings_get")).toEqual([{}]);
    expect(root.querySelector(".activity-panel")!.getAttribute("data-pixel-theme")).toBe("pink");
    expect(root.querySelector(".activity-pet-avatar")!.getAttribute("aria-label")).toBe("Current pet: rabbit");
  });

  it("speaks Chinese", async () => {
    settingsStore.setState({ language: "zh" });
    const { $, root } = await mount({});
    expect($("h1").textContent).toBe("专注旅程");
    expect([...root.querySelectorAll("[role='tab']")].map((t) => t.textContent)).toEqual(["地图 MAP", "洞察 INSIGHTS", "徽章 BADGES"]);
    expect([...root.querySelectorAll("footer button")].map((b) => b.textContent)).toEqual(["完成"]);
  });
});
