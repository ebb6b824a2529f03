// The built page in the shipped web engine with a mock of the native bridge: every window kind shows its root,
// the boot page's loading line, and the settings window's notch alert.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { openBrowser, SETTINGS, SHOTS, WINDOWS } from "./harness.mjs";

let harness;
const openWindow = (...args) => harness.openWindow(...args);

before(async () => {
  harness = await openBrowser();
});

after(async () => {
  await harness?.close();
});

describe("window kinds", () => {
  for (const [kind, { root }] of Object.entries(WINDOWS)) {
    it(`${kind} renders its root`, async () => {
      const { page, errors } = await openWindow(kind);
      await page.locator(root).waitFor({ state: "attached" });
      assert.equal(await page.evaluate(() => document.documentElement.dataset.window), kind);
      assert.equal(await page.locator(".boot-fallback").count(), 0, "mounting replaces the loading line");
      await page.screenshot({ path: join(SHOTS, `${kind}.png`) });
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  it("the views take the saved theme and the settings window its texts", async () => {
    const { page } = await openWindow("settings");
    await page.locator("main.px-settings[data-pixel-theme='neon']").waitFor();
    assert.equal(await page.locator(".px-set-title").textContent(), "LOADOUT");
    const accent = await page.evaluate(() =>
      getComputedStyle(document.querySelector(".px-settings")).getPropertyValue("--quillory-accent").trim(),
    );
    assert.equal(accent, "#05d9e8");
    await page.close();
  });

  it("the settings window speaks Chinese when the language setting says so", async () => {
    const { page } = await harness.openWindow("settings", { settings: { ...SETTINGS, language: "zh", pixelTheme: "pink" } });
    await page.locator("main.px-settings[data-pixel-theme='pink']").waitFor();
    assert.equal(await page.locator(".px-set-title").textContent(), "配置");
    assert.equal(await page.locator(".px-set-subtitle").textContent(), "配置你的专注伙伴、专注规则与系统行为。");
    await page.screenshot({ path: join(SHOTS, "settings-zh.png") });
    await page.close();
  });

  it("the pet window is a transparent 120 x 120 page with an empty title", async () => {
    const { page } = await openWindow("pet");
    await page.locator("main.pet-window").waitFor({ state: "attached" });
    const look = await page.evaluate(() => ({
      title: document.title,
      size: [document.body.offsetWidth, document.body.offsetHeight],
      background: getComputedStyle(document.body).backgroundColor,
    }));
    assert.deepEqual(look, { title: "", size: [120, 120], background: "rgba(0, 0, 0, 0)" });
    await page.close();
  });

  it("the notch window shows the grey shelf around the pet canvas", async () => {
    const { page } = await openWindow("notch");
    await page.locator("canvas.pet-canvas").waitFor({ state: "attached" });
    const shelf = await page.evaluate(() => getComputedStyle(document.querySelector(".notch-shelf")).backgroundColor);
    assert.equal(shelf, "rgba(229, 231, 235, 0.88)");
    await page.close();
  });

  it("outside the application the window kind comes from the query and the defaults show without an error", async () => {
    const { page, errors } = await openWindow("settings", { mock: false });
    await page.locator("main.px-settings[data-pixel-theme='tomato']").waitFor();
    assert.equal(await page.locator(".px-error").textContent(), "");
    assert.deepEqual(errors, []);
    await page.close();
  });

  it("without a query or a bridge nothing is rendered", async () => {
    const { page } = await openWindow("settings", { mock: false, search: "" });
    await page.waitForLoadState("load");
    await page.waitForFunction(() => document.querySelector(".boot-fallback") === null);
    assert.equal(await page.locator("#root").innerHTML(), "");
    await page.close();
  });
});

describe("boot page", () => {
  it("shows the loading line in the popover until the script runs, and nowhere else", async () => {
    for (const [kind, shown] of [["popover", true], ["settings", false], ["pet", null], ["notch", null]]) {
      const page = await harness.newPage({ size: [320, 365] });
      await page.route("**/assets/*.js", (route) => route.abort());
      await page.goto(`${harness.origin}/index.html?window=${kind}`);
      const line = page.locator(".boot-fallback");
      if (shown === null) {
        assert.equal(await line.count(), 0, `${kind} writes no loading line`);
      } else {
        assert.equal(await line.textContent(), "Loading Tindrel timer...");
        assert.equal(await line.isVisible(), shown, `${kind} loading line visibility`);
      }
      if (kind === "popover") await page.screenshot({ path: join(SHOTS, "popover-loading.png") });
      await page.close();
    }
  });
});

describe("notch alert", () => {
  it("the settings window alerts with the reason on notch:unavailable", async () => {
    const { page } = await openWindow("settings");
    await page.locator("main.px-settings").waitFor();
    const dialogs = [];
    // The host closes an alert at once, as the user's OK would; Playwright still reports it.
    page.on("dialog", (dialog) => dialogs.push([dialog.type(), dialog.message()]));
    await page.evaluate(() => window.__mockCore.emit("notch:unavailable", { fallbackReason: "no-notch" }));
    await page.evaluate(() => window.__mockCore.emit("notch:unavailable", { fallbackReason: null }));
    await page.waitForFunction(() => true);
    assert.deepEqual(dialogs, [
      ["alert", "Notch mode is unavailable on this display. Tindrel will stay in the menu bar.\nReason: no-notch"],
      ["alert", "Notch mode is unavailable on this display. Tindrel will stay in the menu bar."],
    ]);
    await page.close();
  });
});
