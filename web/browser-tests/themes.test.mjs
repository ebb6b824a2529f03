// Every theme in the shipped engine: the colours that depend on a theme (mixed, or with an alpha of their own) come
// out of each palette, not out of one theme's hard-coded values. Screenshots of the popover's camp states and the
// activity window's three tabs in all five themes go to test-results/themes/.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { openBrowser, SETTINGS, SHOTS, THEMES, WINDOWS } from "./harness.mjs";
import { installViewsCore, CAMPS, FOCUS } from "./mockTimerCore.mjs";

const SHOT_DIR = join(SHOTS, "themes");

// The palettes as the design gives them.
const VIEW = {
  warm: { bg: "#2e1c12", surface: "#3e2723", surface2: "#5d4037", border: "#6d4c41", accent: "#ff6f00" },
  native: { bg: "#1e1e1e", surface: "#2d2d2d", surface2: "#383838", border: "#4a4a4a", accent: "#34c759" },
  neon: { bg: "#0d0221", surface: "#1a0a2e", surface2: "#2d1b4e", border: "#3b1c5a", accent: "#05d9e8" },
  pink: { bg: "#fff0f5", surface: "#ffe0ec", surface2: "#ffd0e0", border: "#2d2d2d", accent: "#ff69b4" },
  tomato: { bg: "#2a1b14", surface: "#382a20", surface2: "#443428", border: "#5a4838", accent: "#f25639" },
};
const ACTIVITY = {
  warm: { bg: "#2e1c12", surface: "#3e2723", accent: "#ff7800", reward: "#ffc464", success: "#7eb46e" },
  native: { bg: "#1e1e1e", surface: "#2d2d2d", accent: "#34c759", reward: "#ffd15a", success: "#78c88a" },
  neon: { bg: "#0d0221", surface: "#1a0a2e", accent: "#05d9e8", reward: "#f9d94c", success: "#65ef8c" },
  pink: { bg: "#fff0f5", surface: "#ffe0ec", accent: "#c6357c", reward: "#7a4800", success: "#276c3d" },
  tomato: { bg: "#2a1b14", surface: "#382a20", accent: "#f25639", reward: "#ffc65b", success: "#79bd72" },
};

const channels = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
/** p (0..1) of a with the rest b, in sRGB, as channels. */
const mix = (a, p, b) => {
  const [x, y] = [Array.isArray(a) ? a : channels(a), Array.isArray(b) ? b : channels(b)];
  return x.map((c, i) => c * p + y[i] * (1 - p));
};
/** The colours of a computed value, as channel lists with alpha ("rgb(1, 2, 3)" gives alpha 1). */
const colours = (text) =>
  [...text.matchAll(/rgba?\(([^)]*)\)/g)].map((m) => {
    const [r, g, b, a = 1] = m[1].split(",").map(Number);
    return [r, g, b, a];
  });
function assertColour(actual, expected, what, alpha = 1) {
  assert.ok(actual, `${what}: no colour`);
  const near = expected.every((c, i) => Math.abs(actual[i] - c) <= 1) && Math.abs(actual[3] - alpha) < 0.01;
  assert.ok(near, `${what}: ${actual.join(", ")} is not ${expected.map(Math.round).join(", ")} at ${alpha}`);
}


let harness;
before(async () => {
  harness = await openBrowser();
  await mkdir(SHOT_DIR, { recursive: true });
});
after(async () => {
  await harness?.close();
});

async function open(kind, theme, snapshot) {
  const { page, errors } = await harness.openWindow(kind, {
    settings: { ...SETTINGS, pixelTheme: theme, petSpecies: "fox" },
    init: [[installViewsCore, { snapshot, history: "year" }]],
  });
  await page.locator(`${WINDOWS[kind].root}[data-pixel-theme='${theme}']`).waitFor();
  return { page, errors };
}

const settled = (page) =>
  page.waitForFunction(() =>
    document.getAnimations().every((a) => a.effect?.getTiming().iterations === Infinity || a.playState !== "running"),
  );

for (const theme of THEMES) {
  describe(`the ${theme} theme`, () => {
    const view = VIEW[theme];
    const activity = ACTIVITY[theme];

    it("popover: every camp state, the rest tint, the timer panel and the primary button from the palette", async () => {
      for (const [state, snapshot] of Object.entries(CAMPS)) {
        const { page, errors } = await open("popover", theme, snapshot);
        await page.waitForFunction((s) => document.querySelector(".px-popover").dataset.campState === s, state);
        await page.waitForFunction(() => document.querySelector(".px-camp-status b").textContent !== "0");
        const look = await page.evaluate(() => {
          const style = (selector) => getComputedStyle(document.querySelector(selector));
          return {
            scene: style(".px-camp-scene").backgroundImage,
            panelBorder: style(".px-camp-timer-panel").borderTopColor,
            panelBackground: style(".px-camp-timer-panel").backgroundColor,
            panelRing: style(".px-camp-timer-panel").boxShadow,
            primaryBorder: style(".px-btn-primary").borderTopColor,
          };
        });
        const [top, bottom] = colours(look.scene);
        const rest = mix("#75a7ff", 0.62, view.accent);
        assertColour(top, state === "rest" ? mix(rest, 0.24, view.surface) : channels(view.surface), `${state} scene top`);
        assertColour(bottom, channels(view.bg), `${state} scene bottom`);
        assertColour(colours(look.panelBorder)[0], mix(view.border, 0.76, view.surface), "timer panel border");
        assertColour(colours(look.panelBackground)[0], mix(view.bg, 0.68, view.surface), "timer panel background");
        assertColour(colours(look.panelRing)[0], channels(view.surface2), "timer panel ring", 0.52);
        assertColour(colours(look.primaryBorder)[0], mix(view.accent, 0.65, "#ffffff"), "primary button border");
        await settled(page);
        await page.screenshot({ path: join(SHOT_DIR, `popover-${state}-${theme}.png`) });
        assert.deepEqual(errors, []);
        await page.close();
      }

      // A focus phase that runs out: the complete camp rings the timer panel in the success colour.
      const { page } = await open("popover", theme, FOCUS);
      await page.waitForFunction(() => document.querySelector(".px-popover").dataset.campState === "focus");
      await page.evaluate(() =>
        window.__viewsCore.set({ phase: "shortBreak", remainingSeconds: 300, totalSeconds: 300, completedFocusSessions: 3, isRunning: false }),
      );
      await page.waitForFunction(() => document.querySelector(".px-popover").dataset.campState === "complete");
      const ring = await page.evaluate(() => getComputedStyle(document.querySelector(".px-camp-timer-panel")).boxShadow);
      assertColour(colours(ring)[0], mix("#54d98c", 0.72, view.accent), "complete ring");
      await settled(page);
      await page.screenshot({ path: join(SHOT_DIR, `popover-complete-${theme}.png`) });
      await page.close();
    });

    it("activity: the map tint, the level fills and the level-4 glow, the legend, and the badge colours", async () => {
      const { page, errors } = await open("activity", theme, CAMPS.idle);
      await page.waitForFunction(() => document.querySelector(".activity-footer span").textContent === "LOCAL FOCUS RECORDS");
      await page.waitForFunction(() => document.querySelectorAll(".activity-map-level-4").length > 0);
      const map = await page.evaluate(() => {
        const style = (element, pseudo) => getComputedStyle(element, pseudo);
        const fill = (level) => style(document.querySelector(`.activity-map-day.activity-map-level-${level} i`) ?? document.body);
        return {
          card: style(document.querySelector(".activity-map-card")).backgroundColor,
          fills: [1, 2, 3].map((level) => (document.querySelector(`.activity-map-day.activity-map-level-${level}`) ? fill(level).backgroundColor : null)),
          level4: { border: fill(4).borderTopColor, shadow: fill(4).boxShadow },
          legend: [...document.querySelectorAll(".activity-map-legend-row i")].map((i) => ({
            background: style(i).backgroundColor,
            border: style(i).borderTopColor,
            shadow: style(i).boxShadow,
          })),
        };
      });
      assertColour(colours(map.card)[0], mix(activity.success, 0.08, activity.surface), "map card tint");
      [0.18, 0.46, 0.72].forEach((p, i) => {
        if (map.fills[i]) assertColour(colours(map.fills[i])[0], mix(activity.accent, p, activity.bg), `level ${i + 1} fill`);
      });
      assertColour(colours(map.level4.border)[0], channels(activity.reward), "level-4 border");
      const [ring, glow] = colours(map.level4.shadow);
      assertColour(ring, channels(activity.reward), "level-4 ring");
      assertColour(glow, channels(activity.reward), "level-4 glow", 0.64);
      // The legend shows each level's own fill, and level 4 with its reward border and glow.
      const expectedLegend = [channels(activity.bg), ...[0.18, 0.46, 0.72].map((p) => mix(activity.accent, p, activity.bg)), channels(activity.accent)];
      assert.equal(map.legend.length, 5);
      map.legend.forEach((swatch, level) => assertColour(colours(swatch.background)[0], expectedLegend[level], `legend level ${level}`));
      assertColour(colours(map.legend[4].border)[0], channels(activity.reward), "legend level-4 border");
      assertColour(colours(map.legend[4].shadow)[1], channels(activity.reward), "legend level-4 glow", 0.64);
      await settled(page);
      await page.screenshot({ path: join(SHOT_DIR, `activity-map-${theme}.png`) });

      await page.getByRole("tab", { name: "INSIGHTS" }).click();
      await page.locator(".activity-insights-view").waitFor();
      const hourBar = await page.evaluate(
        () => getComputedStyle(document.querySelector(".activity-start-hour-bar:not(.best):not(.empty)")).backgroundColor,
      );
      assertColour(colours(hourBar)[0], mix(activity.accent, 0.52, activity.bg), "hour bar");
      await settled(page);
      await page.screenshot({ path: join(SHOT_DIR, `activity-insights-${theme}.png`) });

      await page.getByRole("tab", { name: "BADGES" }).click();
      await page.locator(".activity-badges-view").waitFor();
      const badges = await page.evaluate(() => {
        const style = (selector) => getComputedStyle(document.querySelector(selector));
        return {
          summary: style(".activity-badge-summary").backgroundImage,
          earnedText: style(".activity-badge-card.earned .activity-badge-icon").color,
          earnedBackground: style(".activity-badge-card.earned .activity-badge-icon").backgroundColor,
          earnedShadow: style(".activity-badge-card.earned .activity-badge-icon").boxShadow,
          earnedMeter: style(".activity-badge-card.earned .activity-badge-meter i").backgroundColor,
        };
      });
      assertColour(colours(badges.summary)[0], channels(activity.reward), "badge summary gradient", 0.11);
      assertColour(colours(badges.earnedText)[0], channels(activity.reward), "earned icon");
      assertColour(colours(badges.earnedBackground)[0], mix(activity.reward, 0.08, activity.bg), "earned icon fill");
      assertColour(colours(badges.earnedShadow)[1], channels(activity.reward), "earned icon ring", 0.4);
      assertColour(colours(badges.earnedMeter)[0], channels(activity.reward), "earned meter");
      await settled(page);
      await page.screenshot({ path: join(SHOT_DIR, `activity-badges-${theme}.png`) });
      assert.deepEqual(errors, []);
      await page.close();
    });
  });
}

describe("channel variables", () => {
  it("every -rgb variable holds the channels of its colour, in every theme", async () => {
    const { page } = await harness.openWindow("settings", { size: [200, 200] });
    await page.locator("main.px-settings").waitFor();
    const mismatches = await page.evaluate((themes) => {
      const out = [];
      const probe = document.createElement("i");
      for (const theme of themes) {
        document.body.insertAdjacentHTML(
          "beforeend",
          `<section class="px-popover adventure-surface" data-pixel-theme="${theme}"></section><main class="update-window" data-pixel-theme="${theme}"></main><main class="activity-panel" data-pixel-theme="${theme}"></main>`,
        );
      }
      document.body.insertAdjacentHTML("beforeend", '<main class="update-window"></main>');
      for (const root of document.querySelectorAll("body > .px-popover, body > .update-window, body > .activity-panel")) {
        root.append(probe);
        const style = getComputedStyle(root);
        const names = [...new Set([...document.styleSheets].flatMap((sheet) => [...sheet.cssRules]).flatMap((rule) => [...(rule.style ?? [])]))];
        for (const name of names.filter((n) => n.endsWith("-rgb"))) {
          const colour = style.getPropertyValue(name.slice(0, -4)).trim();
          if (!colour || !style.getPropertyValue(name).trim()) continue;
          probe.style.color = `rgb(${style.getPropertyValue(name)})`;
          const fromChannels = getComputedStyle(probe).color;
          probe.style.color = colour;
          if (getComputedStyle(probe).color !== fromChannels) {
            out.push(`${root.className} ${root.dataset.pixelTheme ?? "(none)"} ${name}: ${fromChannels} vs ${getComputedStyle(probe).color}`);
          }
        }
      }
      return out;
    }, THEMES);
    assert.deepEqual(mismatches, []);
    await page.close();
  });
});
