// The popover and the activity window in the shipped web engine against a mock core with a timer and a year of records.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { openBrowser, SETTINGS, SHOTS, WINDOWS } from "./harness.mjs";
import { installViewsCore } from "./mockTimerCore.mjs";

const IDLE = { phase: "idle", remainingSeconds: 1500, totalSeconds: 1500, completedFocusSessions: 0, isRunning: false, isPaused: false };
const FOCUS = { phase: "focus", remainingSeconds: 375, totalSeconds: 1500, completedFocusSessions: 2, isRunning: true, isPaused: false };

let harness;
before(async () => {
  harness = await openBrowser();
});
after(async () => {
  await harness?.close();
});

async function open(kind, { snapshot = IDLE, settings = {}, history = "year", reducedMotion, size } = {}) {
  const { page, errors } = await harness.openWindow(kind, {
    size,
    settings: { ...SETTINGS, ...settings },
    reducedMotion,
    init: [[installViewsCore, { snapshot, history }]],
  });
  await page.locator(WINDOWS[kind].root).waitFor();
  return { page, errors };
}

// Waits until every finite animation and transition (tab fade, pet slide) has ended, so screenshots show the rest state.
const settled = (page) =>
  page.waitForFunction(() =>
    document.getAnimations().every((a) => a.effect?.getTiming().iterations === Infinity || a.playState !== "running"),
  );
const shoot = async (page, name) => {
  await settled(page);
  await page.screenshot({ path: join(SHOTS, name) });
};
const campState = (page) => page.locator(".px-popover").getAttribute("data-camp-state");
const text = (page, selector) => page.locator(selector).first().textContent();

describe("popover", () => {
  it("is exactly 320 x 365 with bands of 38, 188, 48, 63 and 28 px and nothing scrolling", async () => {
    const { page, errors } = await open("popover", { snapshot: FOCUS });
    const box = await page.evaluate(() => {
      const root = document.querySelector(".px-popover");
      const bands = [".px-camp-hud", ".px-camp-scene", ".px-camp-controls", ".px-camp-status", ".px-camp-footer"].map(
        (s) => Math.round(document.querySelector(s).getBoundingClientRect().height),
      );
      return {
        size: [root.offsetWidth, root.offsetHeight],
        bands,
        scrolls: document.documentElement.scrollHeight > innerHeight || root.scrollHeight > root.clientHeight,
      };
    });
    assert.deepEqual(box, { size: [320, 365], bands: [38, 188, 48, 63, 28], scrolls: false });
    assert.deepEqual(errors, []);
    await page.close();
  });

  const states = [
    ["idle", IDLE, { en: ["NEW JOURNEY", "READY", "READY · SESSION 03", "START"], zh: ["新的旅程", "准备出发", "就绪 · 第 3 次", "开始"] }],
    ["focus", FOCUS, { en: ["FOCUS CAMP", "CHECKPOINT 3 / 4", "FOCUS · SESSION 03", "PAUSE"], zh: ["专注营地", "检查点 3 / 4", "专注 · 第 3 次", "暂停"] }],
    ["paused", { ...FOCUS, isRunning: false, isPaused: true }, { en: ["CAMP PAUSED", "PAUSED", "FOCUS · SESSION 03", "RESUME"], zh: ["旅程暂停", "已暂停", "专注 · 第 3 次", "继续"] }],
    ["rest", { ...FOCUS, phase: "longBreak", remainingSeconds: 900, totalSeconds: 900, isRunning: false }, { en: ["REST CAMP", "RECOVER", "LONG BREAK · SESSION 03", "START"], zh: ["休息营地", "恢复中", "长休息 · 第 3 次", "开始"] }],
  ];
  for (const [state, snapshot, words] of states) {
    for (const language of ["en", "zh"]) {
      it(`shows the ${state} camp in ${language}`, async () => {
        const theme = { idle: "tomato", focus: "neon", paused: "native", rest: "warm" }[state];
        const { page, errors } = await open("popover", { snapshot, settings: { language, pixelTheme: theme } });
        await page.waitForFunction((s) => document.querySelector(".px-popover").dataset.campState === s, state);
        // Today's status arrives with the focus history.
        await page.waitForFunction(() => document.querySelector(".px-camp-status b").textContent !== "0");
        const [title, tag, note, primary] = words[language];
        assert.equal(await text(page, ".px-camp-hud strong"), title);
        assert.equal(await text(page, ".px-camp-checkpoint"), tag);
        assert.equal(await text(page, ".px-camp-phase-note"), note);
        assert.equal(await text(page, ".px-btn-primary"), primary);
        await shoot(page, `popover-${state}-${language}.png`);
        assert.deepEqual(errors, []);
        await page.close();
      });
    }
  }

  it("runs a focus phase from the buttons and celebrates a finished one", async () => {
    const { page } = await open("popover", { snapshot: IDLE, settings: { pixelTheme: "tomato" } });
    await page.getByRole("button", { name: "START" }).click();
    await page.waitForFunction(() => document.querySelector(".px-popover").dataset.campState === "focus");
    assert.equal(await text(page, ".px-camp-timer"), "25:00");

    await page.evaluate(() => window.__viewsCore.set({ remainingSeconds: 38 }));
    await page.waitForFunction(() => document.querySelector(".px-camp-timer").textContent === "00:38");
    assert.equal(await page.locator(".adventure-progress-route-segment.is-filled").count(), 19);

    // The phase runs out: focus to a short break with the count up by one.
    await page.evaluate(() => {
      window.__viewsCore.set({ remainingSeconds: 0 });
      window.__viewsCore.set({ phase: "shortBreak", remainingSeconds: 300, totalSeconds: 300, completedFocusSessions: 1, isRunning: false }, "timer:phase-changed");
      window.__mockCore.emit("timer:tick", window.__viewsCore.state);
    });
    await page.waitForFunction(() => document.querySelector(".px-popover").dataset.campState === "complete");
    assert.equal(await text(page, ".px-camp-phase-note"), "FOCUS COMPLETE · +1 SESSION");
    assert.equal(await page.locator(".adventure-progress-route-segment.is-filled").count(), 20);
    await shoot(page, "popover-complete-en.png");

    // Any timer button ends the celebration at once.
    await page.getByRole("button", { name: "SKIP" }).click();
    await page.waitForFunction(() => document.querySelector(".px-popover").dataset.campState !== "complete");
    // Skipping the break gives a focus phase waiting to start.
    assert.equal(await campState(page), "focus");
    assert.equal(await text(page, ".px-btn-primary"), "START");
    await page.close();
  });

  it("shows the complete camp in zh", async () => {
    const { page } = await open("popover", { snapshot: FOCUS, settings: { language: "zh", pixelTheme: "pink", petSpecies: "pig" } });
    await page.waitForFunction(() => document.querySelector(".px-popover").dataset.campState === "focus");
    await page.evaluate(() =>
      window.__viewsCore.set({ phase: "shortBreak", remainingSeconds: 300, totalSeconds: 300, completedFocusSessions: 3, isRunning: false }),
    );
    await page.waitForFunction(() => document.querySelector(".px-popover").dataset.campState === "complete");
    assert.equal(await text(page, ".px-camp-hud strong"), "抵达检查点");
    assert.equal(await text(page, ".px-camp-checkpoint"), "已完成");
    assert.equal(await text(page, ".px-camp-phase-note"), "专注完成 · +1 次");
    await shoot(page, "popover-complete-zh.png");
    await page.close();
  });

  it("the celebration ends by itself after five seconds", async () => {
    const { page } = await open("popover", { snapshot: { ...FOCUS, remainingSeconds: 1 } });
    await page.waitForFunction(() => document.querySelector(".px-popover").dataset.campState === "focus");
    await page.evaluate(() =>
      window.__viewsCore.set({ phase: "longBreak", remainingSeconds: 900, totalSeconds: 900, completedFocusSessions: 3, isRunning: false }),
    );
    await page.waitForFunction(() => document.querySelector(".px-popover").dataset.campState === "complete");
    await page.waitForFunction(() => document.querySelector(".px-popover").dataset.campState === "rest", null, { timeout: 8000 });
    await page.close();
  });

  it("the footer links open the activity and settings windows", async () => {
    const { page } = await open("popover");
    await page.getByRole("button", { name: "ACTIVITY" }).click();
    await page.getByRole("button", { name: "LOADOUT" }).click();
    await page.waitForFunction(() => window.__viewsCore.windowCalls.length === 2);
    assert.deepEqual(await page.evaluate(() => window.__viewsCore.windowCalls), ["activity_open", "settings_open"]);
    await page.close();
  });

  it("with reduced motion the pet neither bobs nor slides", async () => {
    const { page } = await open("popover", { snapshot: FOCUS, reducedMotion: "reduce" });
    const motion = await page.evaluate(() => ({
      bob: getComputedStyle(document.querySelector(".px-camp-pet canvas")).animationName,
      slide: getComputedStyle(document.querySelector(".px-camp-pet")).transitionDuration,
    }));
    assert.deepEqual(motion, { bob: "none", slide: "0s" });
    await page.close();
  });
});

describe("activity window", () => {
  it("shows the map, insights and badges of a year of records", async () => {
    const { page, errors } = await open("activity", { settings: { pixelTheme: "tomato", petSpecies: "fox" } });
    await page.waitForFunction(() => document.querySelector(".activity-footer span").textContent === "LOCAL FOCUS RECORDS");
    const panel = await page.evaluate(() => {
      const root = document.querySelector(".activity-panel");
      return [root.offsetWidth, root.offsetHeight];
    });
    assert.deepEqual(panel, [680, 850]);
    assert.equal(await page.locator(".activity-map-day").count(), 35);
    assert.equal(await page.locator(".activity-map-day.today").count(), 1);
    assert.ok((await page.locator(".activity-map-level-4").count()) > 0);
    await shoot(page, "activity-map.png");

    // Hovering a day shows its tooltip.
    await page.locator(".activity-map-day").nth(20).hover();
    await shoot(page, "activity-map-tooltip.png");

    await page.getByRole("tab", { name: "INSIGHTS" }).click();
    await page.locator(".activity-insights-view").waitFor();
    assert.equal(await page.locator(".activity-distance-bar").count(), 14);
    assert.equal(await page.locator(".activity-start-hour-bar").count(), 24);
    assert.deepEqual(await page.locator(".activity-start-hour-bar.best").evaluateAll((bars) => bars.map((b) => b.getAttribute("aria-label").slice(0, 5))), ["09:00", "14:00"]);
    assert.equal(await text(page, ".activity-start-hour-note"), "09:00 / 14:00 · MOST STARTS");
    assert.equal(await page.locator(".activity-week-trail rect").count(), 8);
    await shoot(page, "activity-insights.png");

    await page.getByRole("tab", { name: "BADGES" }).click();
    await page.locator(".activity-badges-view").waitFor();
    assert.equal(await page.locator(".activity-badge-card").count(), 18);
    await shoot(page, "activity-badges.png");
    await page.locator(".activity-expedition-content").evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await shoot(page, "activity-badges-end.png");
    assert.deepEqual(errors, []);
    await page.close();
  });

  it("a window shorter than the view scrolls its content, and the whole view where even that has no room", async () => {
    for (const height of [520, 240]) {
      const { page, errors } = await open("activity", { size: [680, height], settings: { pixelTheme: "tomato" } });
      await page.waitForFunction(() => document.querySelector(".activity-footer span").textContent === "LOCAL FOCUS RECORDS");
      // Every part of the view can be brought into the window: the Done button and the end of the content.
      const reached = await page.evaluate(() => {
        const content = document.querySelector(".activity-expedition-content");
        content.scrollTo(0, content.scrollHeight);
        const done = [...document.querySelectorAll("button")].find((b) => b.textContent === "Done");
        done.scrollIntoView({ block: "nearest" });
        const inside = (rect) => rect.top >= 0 && rect.bottom <= window.innerHeight + 0.5;
        return {
          done: inside(done.getBoundingClientRect()),
          contentEnd: content.scrollTop + content.clientHeight >= content.scrollHeight - 1,
          contentShown: content.clientHeight >= 100,
        };
      });
      assert.deepEqual(reached, { done: true, contentEnd: true, contentShown: true }, `height ${height}`);
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  it("the week points are 18 x 18 hit areas that show their tooltip on hover and a ring on keyboard focus", async () => {
    const { page } = await open("activity", { settings: { pixelTheme: "tomato" } });
    await page.waitForFunction(() => document.querySelector(".activity-footer span").textContent === "LOCAL FOCUS RECORDS");
    await page.getByRole("tab", { name: "INSIGHTS" }).click();
    await page.locator(".activity-week-hit").first().waitFor();
    const hits = await page.locator(".activity-week-hit").evaluateAll((spans) =>
      spans.map((span) => {
        const box = span.getBoundingClientRect();
        return [Math.round(box.width), Math.round(box.height), getComputedStyle(span).position];
      }),
    );
    assert.deepEqual(hits, Array(8).fill([18, 18, "absolute"]));
    const tooltip = (index) =>
      page.locator(".activity-week-hit").nth(index).evaluate((span) => getComputedStyle(span, "::after").content);
    await page.locator(".activity-week-hit").nth(3).hover();
    assert.match(await tooltip(3), /^"W4 · \d+\.\dH"$/);
    await page.locator(".activity-week-hit").nth(7).focus();
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Tab");
    const ring = await page.locator(".activity-week-hit").nth(7).evaluate((span) => {
      const style = getComputedStyle(span);
      return [document.activeElement === span, style.outlineStyle, style.outlineWidth];
    });
    assert.deepEqual(ring, [true, "solid", "3px"]);
    await shoot(page, "activity-week-point-focus.png");
    await page.close();
  });

  it("speaks Chinese, keeps the English words of its tabs and moves between tabs by keyboard", async () => {
    const { page } = await open("activity", { settings: { language: "zh", pixelTheme: "pink", petSpecies: "rabbit" } });
    await page.waitForFunction(() => document.querySelector(".activity-footer span").textContent === "LOCAL FOCUS RECORDS");
    assert.deepEqual(await page.getByRole("tab").allTextContents(), ["地图 MAP", "洞察 INSIGHTS", "徽章 BADGES"]);
    await shoot(page, "activity-map-zh.png");
    await page.getByRole("tab", { name: "地图 MAP" }).focus();
    await page.keyboard.press("ArrowLeft");
    await page.waitForFunction(() => document.activeElement?.id === "activity-tab-badges");
    assert.equal(await page.locator(".activity-badges-view").count(), 1);
    await shoot(page, "activity-badges-zh.png");
    await page.keyboard.press("Home");
    await page.waitForFunction(() => document.activeElement?.id === "activity-tab-map");
    await page.keyboard.press("ArrowRight");
    await page.waitForFunction(() => document.activeElement?.id === "activity-tab-insights");
    await shoot(page, "activity-insights-zh.png");
    await page.close();
  });

  it("shows the empty expedition when the records cannot be read, and Done hides the window", async () => {
    const { page } = await open("activity", { history: "none", settings: { pixelTheme: "neon" } });
    await page.waitForFunction(() => document.querySelector(".activity-footer span").textContent === "LOCAL FOCUS RECORDS");
    assert.equal(await page.locator(".activity-map-level-0.activity-map-day").count(), 35);
    assert.equal(
      await text(page, ".activity-buddy-note p"),
      "Complete a Focus and your companion will summarize your real rhythm here.",
    );
    await shoot(page, "activity-empty.png");
    await page.getByRole("button", { name: "Done" }).click();
    await page.waitForFunction(() => window.__viewsCore.windowCalls.includes("activity_hide"));
    await page.close();
  });
});

describe("notch shelf", () => {
  it("paints the pet inside the shelf and reports the window ready once", async () => {
    const { page, errors } = await open("notch", { snapshot: FOCUS, settings: { petSpecies: "rabbit" } });
    await page.waitForFunction(() => window.__mockCore.calls.includes("notch_window_ready"));
    const drawn = await page.evaluate(() => {
      const canvas = document.querySelector("canvas.pet-canvas");
      const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      let opaque = 0;
      let lowest = 0;
      for (let i = 3; i < pixels.length; i += 4) {
        if (pixels[i] > 0) {
          opaque++;
          lowest = Math.max(lowest, Math.floor((i - 3) / 4 / canvas.width));
        }
      }
      return { opaque, lowest, ready: window.__mockCore.calls.filter((c) => c === "notch_window_ready").length };
    });
    assert.ok(drawn.opaque > 200, "the pet is drawn");
    assert.ok(drawn.lowest < 64, "nothing leaves the 64-pixel shelf");
    assert.equal(drawn.ready, 1);
    await shoot(page, "notch-pet.png");
    assert.deepEqual(errors, []);
    await page.close();
  });
});
