// Every view in both languages and all five themes, read from the computed styles of the shipped engine: Chinese
// text is drawn at 11 px or more (the pixel sizes of the Latin text do not carry over to Chinese glyphs), no text is
// cut off by a box that hides its overflow, and every visible text reaches a contrast of 4.5:1 against what is
// behind it (3:1 for bold text of 14 px and more).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { openBrowser, SETTINGS, THEMES } from "./harness.mjs";
import { installViewsCore, CAMPS, FOCUS } from "./mockTimerCore.mjs";
import { installUpdateCore } from "./mockUpdateCore.mjs";


/**
 * Runs in the page: every visible text that breaks a rule, as "view element: text (measure)". The background of a
 * text is the stack of background colours and gradients of its ancestors down to the first opaque colour; a
 * gradient counts with its worst stop.
 */
function readabilityProblems({ view, minimumChineseSize, normalRatio, largeRatio }) {
  const parse = (text) => {
    const m = /rgba?\(([^)]*)\)/.exec(text);
    if (!m) return null;
    const [r, g, b, a = 1] = m[1].split(/[,\s/]+/).filter(Boolean).map(Number);
    return [r, g, b, a];
  };
  const over = (top, bottom) => {
    const a = top[3];
    return [0, 1, 2].map((i) => top[i] * a + bottom[i] * (1 - a)).concat(1);
  };
  const luminance = ([r, g, b]) => {
    const lin = (c) => ((c /= 255) <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  const ratio = (x, y) => {
    const [hi, lo] = [luminance(x), luminance(y)].sort((p, q) => q - p);
    return (hi + 0.05) / (lo + 0.05);
  };
  const gradientStops = (image) => [...image.matchAll(/rgba?\([^)]*\)/g)].map((m) => parse(m[0]));

  /** The possible colours behind `element` (one per combination of gradient stops) and the element owning the top layer. */
  function backgrounds(element) {
    const layers = [];
    let owner = null;
    for (let node = element; node; node = node.parentElement) {
      const style = getComputedStyle(node);
      const colours = [];
      if (style.backgroundImage.includes("gradient")) colours.push(gradientStops(style.backgroundImage));
      const colour = parse(style.backgroundColor);
      const layer = [];
      if (colour && colour[3] > 0) layer.push([colour]);
      // The image paints over the element's own colour.
      layer.push(...colours);
      if (layer.length === 0) continue;
      owner ??= node;
      layers.push(...layer.reverse());
      if (colour && colour[3] >= 1) break;
    }
    let candidates = [[255, 255, 255, 1]];
    for (const stops of layers.reverse()) {
      candidates = candidates.flatMap((below) => stops.filter((s) => s[3] > 0).map((stop) => over(stop, below)));
      if (candidates.length === 0) candidates = [[255, 255, 255, 1]];
    }
    return { candidates, owner };
  }

  const chinese = /[\u3400-\u9fff]/;
  const problems = new Set();
  const describe = (element) => {
    const classes = [...element.classList].slice(0, 2).join(".");
    return `${view} ${element.tagName.toLowerCase()}${classes ? `.${classes}` : ""}`;
  };
  const visible = (element) => {
    const box = element.getBoundingClientRect();
    if (box.width <= 1 || box.height <= 1) return false;
    for (let node = element; node; node = node.parentElement) {
      const style = getComputedStyle(node);
      if (style.visibility === "hidden" || style.display === "none" || Number(style.opacity) === 0) return false;
    }
    return true;
  };

  const texts = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.textContent.trim()) texts.push([node.parentElement, node.textContent.trim(), node]);
  }
  for (const input of document.querySelectorAll("input:not([type=range]):not([type=checkbox]), select")) texts.push([input, input.value]);

  // The text's own box: its characters, not the element around them.
  const textBox = (node) => {
    const range = document.createRange();
    range.selectNodeContents(node);
    return range.getBoundingClientRect();
  };
  // An ancestor that hides what overflows it (a scrolling one only moves it) and cuts the text's box.
  const cutBy = (element, box) => {
    for (let node = element.parentElement; node && node !== document.body; node = node.parentElement) {
      const style = getComputedStyle(node);
      const hides = (value) => value === "hidden" || value === "clip";
      // Beyond a scrolling box the text is reached by scrolling: what clips that box does not cut the text.
      if (["auto", "scroll"].includes(style.overflowX) || ["auto", "scroll"].includes(style.overflowY)) return null;
      if (!hides(style.overflowX) && !hides(style.overflowY)) continue;
      const outer = node.getBoundingClientRect();
      const left = outer.left + node.clientLeft;
      const top = outer.top + node.clientTop;
      const cutX = hides(style.overflowX) && (box.left < left - 1 || box.right > left + node.clientWidth + 1);
      const cutY = hides(style.overflowY) && (box.top < top - 1 || box.bottom > top + node.clientHeight + 1);
      if (cutX || cutY) return node;
    }
    return null;
  };

  for (const [element, text, node] of texts) {
    if (!element || !visible(element)) continue;
    // Controls that cannot be used are exempt from the contrast goal.
    if (element.closest(":disabled, [aria-disabled='true'], script, style")) continue;
    const style = getComputedStyle(element);
    const size = parseFloat(style.fontSize);
    const what = `${describe(element)}: "${text.slice(0, 24)}"`;
    if (chinese.test(text) && size < minimumChineseSize) problems.add(`${what} (${size}px Chinese)`);
    const clips = (axis) => style[`overflow${axis}`] !== "visible";
    if ((clips("X") && element.scrollWidth > element.clientWidth + 1) || (clips("Y") && element.scrollHeight > element.clientHeight + 1)) {
      if (element.tagName !== "INPUT" && !element.matches("[role=region], [tabindex]")) problems.add(`${what} (clipped)`);
    }
    const cutter = node ? cutBy(element, textBox(node)) : null;
    if (cutter) problems.add(`${what} (cut off by ${describe(cutter)})`);

    const { candidates, owner } = backgrounds(element);
    let colour = parse(style.color);
    let alpha = colour[3];
    for (let node = element; node && node !== owner; node = node.parentElement) alpha *= Number(getComputedStyle(node).opacity);
    colour = [colour[0], colour[1], colour[2], alpha];
    const bold = Number(style.fontWeight) >= 700;
    const goal = size >= 24 || (bold && size >= 14) ? largeRatio : normalRatio;
    const [worst, behind] = candidates.map((b) => [ratio(over(colour, b), b), b]).sort((p, q) => p[0] - q[0])[0];
    const rgb = (c) => `rgb(${c.slice(0, 3).map(Math.round).join(", ")})`;
    if (worst < goal) problems.add(`${what} (${worst.toFixed(2)}:1 < ${goal}:1, ${rgb(over(colour, behind))} on ${rgb(behind)})`);
  }
  return [...problems];
}

const GOALS = { minimumChineseSize: 11, normalRatio: 4.5, largeRatio: 3 };
const check = (page, view) => page.evaluate(readabilityProblems, { view, ...GOALS });
// Transitions and animations end before colours are read.
const settled = (page) =>
  page.waitForFunction(() =>
    document.getAnimations().every((a) => a.effect?.getTiming().iterations === Infinity || a.playState !== "running"),
  );

let harness;
before(async () => {
  harness = await openBrowser();
});
after(async () => {
  await harness?.close();
});

async function open(kind, settings, { snapshot = CAMPS.idle, core = {} } = {}) {
  const { page, errors } = await harness.openWindow(kind, {
    settings: { ...SETTINGS, ...settings },
    reducedMotion: "reduce",
    init: [
      [installViewsCore, { snapshot, history: kind === "activity" ? "year" : "none" }],
      [installUpdateCore, core],
    ],
  });
  return { page, errors };
}

/** Each view's states, as a walk that returns the problems it found. */
const VIEWS = {
  async settings(settings) {
    // The desktop mode shows the follow switch; notifications off show the permission hint and its button.
    const { page, errors } = await open("settings", { ...settings, displayMode: "desktop" }, { core: { notifications: { enabled: false } } });
    await page.locator(".px-set-panel.active").waitFor();
    const found = [];
    // An unsaved change shows its marker in the save bar on every tab.
    await page.locator(".px-mode-row button").nth(2).click();
    await page.locator(".px-unsaved-indicator").waitFor();
    for (const [index, name] of ["companion", "focus", "system"].entries()) {
      await page.locator(".px-set-tab").nth(index).click();
      if (name === "focus") {
        // The permission hint, and the line saying why the desktop's notification settings did not open.
        await page.locator(".px-notification-permission button").click();
        await page.locator(".px-notification-permission small").waitFor();
      }
      if (name === "system") {
        // The status card after a failed check, the language menu open over it.
        await page.evaluate(() => window.__mockCore.emit("update:status", { status: "error", error: "network" }));
        await page.locator(".px-update-status.error").waitFor();
        await page.locator(".px-select").click();
        await page.locator(".px-select-menu").waitFor();
      }
      await settled(page);
      found.push(...(await check(page, `settings/${name}`)));
      if (name === "focus") {
        // The error of a status query that failed, the bus's whole text under it.
        await page.evaluate(() => {
          window.__updateCore.core.notifications = { error: "Failed to read notification settings: Did not receive a reply. Possible causes include: the remote application did not send a reply, the message bus security policy blocked the reply, the reply timeout expired, or the network connection was broken." };
          window.__mockCore.emit("framework:focus-changed", { label: "settings", focused: true });
        });
        await page.locator(".px-notification-error").waitFor();
        await settled(page);
        found.push(...(await check(page, "settings/focus-status-failed")));
      }
      if (name === "system") {
        // The status card after a check that offered a version.
        await page.keyboard.press("Escape");
        await page.evaluate(() => window.__mockCore.emit("update:status", { status: "available", error: null }));
        await page.evaluate(() => window.__mockCore.emit("update:availability", { version: "0.4.0" }));
        await page.locator(".px-update-status.available").waitFor();
        await settled(page);
        found.push(...(await check(page, "settings/system-offered")));
        // The status card of a build without an update host.
        await page.evaluate(() => window.__mockCore.emit("update:availability", null));
        await page.evaluate(() => window.__mockCore.emit("update:status", { status: "error", error: "notConfigured" }));
        await page.locator(".px-update-status.notConfigured").waitFor();
        await settled(page);
        found.push(...(await check(page, "settings/system-not-configured")));
      }
    }
    // A save that fails says why, whole, above SAVE.
    await page.evaluate(() => {
      const ipc = window.__TINDREL_IPC__;
      const request = ipc.request.bind(ipc);
      ipc.request = (operation, argsJson) =>
        operation === "settings_save"
          ? Promise.reject("Failed to write settings: No space left on device (os error 28) while writing /home/user/.config/com.tindrel.desktop/settings.json")
          : request(operation, argsJson);
    });
    await page.locator(".px-save-btn").click();
    await page.locator(".px-error:not(:empty)").waitFor();
    await settled(page);
    found.push(...(await check(page, "settings/save-failed")));
    assert.deepEqual(errors, []);
    await page.close();
    return found;
  },

  async popover(settings) {
    const { page, errors } = await open("popover", settings, { snapshot: CAMPS.idle });
    await page.locator("section.px-popover").waitFor();
    const found = [];
    for (const [state, snapshot] of Object.entries(CAMPS)) {
      await page.evaluate((s) => window.__viewsCore.set(s), snapshot);
      await page.waitForFunction((s) => document.querySelector(".px-popover").dataset.campState === s, state);
      await settled(page);
      found.push(...(await check(page, `popover/${state}`)));
    }
    // A focus phase that runs out.
    await page.evaluate((s) => window.__viewsCore.set(s), FOCUS);
    await page.evaluate(() =>
      window.__viewsCore.set({ phase: "shortBreak", remainingSeconds: 300, totalSeconds: 300, completedFocusSessions: 3, isRunning: false }),
    );
    await page.waitForFunction(() => document.querySelector(".px-popover").dataset.campState === "complete");
    await settled(page);
    found.push(...(await check(page, "popover/complete")));
    assert.deepEqual(errors, []);
    await page.close();
    return found;
  },

  async activity(settings) {
    const { page, errors } = await open("activity", settings);
    await page.waitForFunction(() => document.querySelectorAll(".activity-map-level-4").length > 0);
    const found = [];
    for (const [index, name] of ["map", "insights", "badges"].entries()) {
      await page.getByRole("tab").nth(index).click();
      await page.locator(`.activity-${name}-view, .activity-${name}`).first().waitFor();
      await settled(page);
      found.push(...(await check(page, `activity/${name}`)));
    }
    assert.deepEqual(errors, []);
    await page.close();
    return found;
  },

  async update(settings) {
    const found = [];
    // Checking, then a failed check.
    {
      const { page, errors } = await open("update", settings, { core: { check: { error: "Could not fetch a valid release JSON from the remote" }, hold: ["framework:updater-check"] } });
      await page.locator("main.update-window").waitFor();
      await page.evaluate(() => window.__updateCore.request("manual"));
      await page.waitForFunction(() => window.__updateCore.heldCount("framework:updater-check") === 1);
      await settled(page);
      found.push(...(await check(page, "update/checking")));
      await page.evaluate(() => window.__updateCore.release("framework:updater-check"));
      await page.locator(".update-window-confirm").waitFor();
      await page.waitForFunction(() => !document.querySelector(".update-window-title").textContent.includes("\u2026") && !document.querySelector(".update-window-title").textContent.includes("..."));
      await settled(page);
      found.push(...(await check(page, "update/error")));
      assert.deepEqual(errors, []);
      await page.close();
    }
    // A build without an update host.
    {
      const { page, errors } = await open("update", settings, { core: { check: { notConfigured: true } } });
      await page.locator("main.update-window").waitFor();
      await page.evaluate(() => window.__updateCore.request("manual"));
      await page.waitForFunction(() => window.__updateCore.core.emitted.some((e) => e.event === "update:status" && e.payload.error === "notConfigured"));
      await settled(page);
      found.push(...(await check(page, "update/not-configured")));
      assert.deepEqual(errors, []);
      await page.close();
    }
    // An offered update, then its download.
    {
      const { page, errors } = await open("update", settings, { core: { check: { update: {} }, download: { contentLength: 1000, chunks: [500], stall: true } } });
      await page.locator("main.update-window").waitFor();
      await page.evaluate(() => window.__updateCore.request("manual"));
      await page.locator(".update-window-prompt").waitFor();
      await settled(page);
      found.push(...(await check(page, "update/available")));
      await page.locator(".update-window-prompt .update-window-confirm").click();
      await page.locator(".update-window-progress").waitFor();
      await settled(page);
      found.push(...(await check(page, "update/downloading")));
      assert.deepEqual(errors, []);
      await page.close();
    }
    return found;
  },
};

for (const language of ["en", "zh"]) {
  describe(`readable in ${language}`, () => {
    for (const theme of THEMES) {
      it(`every view in the ${theme} theme`, async () => {
        const settings = { language, pixelTheme: theme };
        const found = [];
        for (const walk of Object.values(VIEWS)) found.push(...(await walk(settings)));
        const problems = [...new Set(found)];
        assert.deepEqual(problems, [], `${problems.length} texts are hard to read:\n${problems.join("\n")}`);
      });
    }
  });
}
