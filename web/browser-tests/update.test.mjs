// The update window in the shipped web engine against a mock core: every state of the window (screenshots), the
// requests it takes, what it tells the other windows, and its title in both languages.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { openBrowser, SETTINGS, SHOTS } from "./harness.mjs";
import { installViewsCore } from "./mockTimerCore.mjs";
import { installUpdateCore } from "./mockUpdateCore.mjs";

const IDLE = { phase: "idle", remainingSeconds: 1500, totalSeconds: 1500, completedFocusSessions: 0, isRunning: false, isPaused: false };
const FOCUS = { ...IDLE, phase: "focus", remainingSeconds: 900, isRunning: true };

let harness;
before(async () => {
  harness = await openBrowser();
});
after(async () => {
  await harness?.close();
});

async function open({ settings = {}, core = {}, snapshot = IDLE } = {}) {
  const { page, errors } = await harness.openWindow("update", {
    settings: { ...SETTINGS, ...settings },
    reducedMotion: "reduce",
    init: [
      [installViewsCore, { snapshot, history: "none" }],
      [installUpdateCore, core],
    ],
  });
  await page.locator("main.update-window").waitFor();
  return { page, errors };
}

const title = (page) => page.locator(".update-window-title").textContent();
const core = (page) => page.evaluate(() => ({ ...window.__updateCore.core, held: undefined, holding: undefined }));
const request = (page, mode) => page.evaluate((m) => window.__updateCore.request(m), mode);
const waitForTitle = (page, text) =>
  page.waitForFunction((t) => document.querySelector(".update-window-title")?.textContent === t, text);
// What the window told the others about found updates (it also tells them each status of its check).
const availability = (state) => state.emitted.filter((e) => e.event === "update:availability");
const shoot = (page, name) => page.screenshot({ path: join(SHOTS, `update-${name}.png`) });

describe("update window states", () => {
  it("idle, then checking, then up to date after a manual request", async () => {
    const { page, errors } = await open({ core: { hold: ["framework:updater-check"] } });
    await waitForTitle(page, "Ready to check manually");
    await shoot(page, "idle");
    await request(page, "manual");
    await waitForTitle(page, "CHECKING...");
    assert.equal((await core(page)).shown, true, "a manual request shows the window at once");
    await shoot(page, "checking");
    await page.evaluate(() => window.__updateCore.release("framework:updater-check"));
    await waitForTitle(page, "You\u2019re up to date");
    assert.equal(await page.locator(".update-window-confirm").textContent(), "LATER");
    await shoot(page, "up-to-date");
    assert.deepEqual(availability(await core(page)), [{ event: "update:availability", payload: null }]);
    await page.locator(".update-window-confirm").click();
    assert.equal((await core(page)).shown, false, "LATER hides the window");
    assert.deepEqual(errors, []);
    await page.close();
  });

  const failures = [
    ["network", "Could not fetch a valid release JSON from the remote", "Could not reach the update service"],
    ["signature", "signature verification failed: bad key", "Signature verification failed · update blocked"],
    ["manifest", "the signature is missing from the manifest", "The update manifest is invalid"],
  ];
  for (const [name, failure, text] of failures) {
    it(`a ${name} failure shows its text, LATER and TRY AGAIN`, async () => {
      const { page } = await open({ core: { check: { error: failure } } });
      await request(page, "manual");
      await waitForTitle(page, text);
      assert.equal(await page.locator(".update-window-confirm").textContent(), "TRY AGAIN");
      assert.equal(await page.locator(".update-window-cancel").textContent(), "LATER");
      await shoot(page, `error-${name}`);
      await page.close();
    });
  }

  for (const [language, text, later] of [
    ["en", "This build does not check for updates", "LATER"],
    ["zh", "此版本不检查更新", "稍后"],
  ]) {
    it(`a build without an update host says it does not check, with nothing to try again (${language})`, async () => {
      const { page, errors } = await open({ settings: { language }, core: { check: { notConfigured: true } } });
      await request(page, "manual");
      await waitForTitle(page, text);
      assert.deepEqual(await page.locator(".update-window-actions button").allTextContents(), [later]);
      const statuses = (await core(page)).emitted.filter((e) => e.event === "update:status").map((e) => e.payload);
      assert.deepEqual(statuses.at(-1), { status: "error", error: "notConfigured" });
      await shoot(page, `not-configured-${language}`);
      await page.locator(".update-window-confirm").click();
      assert.equal((await core(page)).shown, false);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  it("offers the update, downloads with a percent, then asks to restart; a failed restart can be tried again", async () => {
    const { page, errors } = await open({ core: { check: { update: {} }, download: { contentLength: 1000, chunks: [500], stall: true } } });
    await request(page, "manual");
    await page.locator(".update-window-prompt").waitFor();
    assert.equal(await title(page), "Tindrel 0.4.0 is ready");
    assert.equal(await page.locator(".update-window-badge").textContent(), "NEW TRAIL");
    assert.equal(await page.locator(".update-window-date").textContent(), "RELEASED Nov 20, 2026");
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "DOWNLOAD & INSTALL");
    assert.deepEqual(availability(await core(page)).map((e) => e.payload?.version ?? null), ["0.4.0"]);
    await shoot(page, "available");
    await page.locator(".update-window-confirm").click();
    await page.locator(".update-window-progress").waitFor();
    assert.equal(await page.locator(".update-window-progress").textContent(), "50%");
    assert.equal(await title(page), "Downloading and verifying update");
    await shoot(page, "downloading");
    await page.evaluate(() => window.__updateCore.core.finishDownload());
    await waitForTitle(page, "Restart to finish the update");
    assert.equal(await page.locator(".update-window-badge").textContent(), "READY");
    await shoot(page, "ready-to-restart");
    await page.locator(".update-window-confirm").click();
    await waitForTitle(page, "Tindrel could not restart");
    await shoot(page, "error-restart");
    assert.equal(await page.locator(".update-window-confirm").textContent(), "TRY AGAIN");
    assert.deepEqual(errors, []);
    await page.close();
  });

  for (const [language, description, later] of [
    ["en", "You have 0.3.3. This copy of Tindrel is installed for the system: 0.4.0 comes through your system\u2019s package manager.", "LATER"],
    ["zh", "你正在使用 0.3.3。此 Tindrel 为系统安装，0.4.0 将通过系统的软件包管理器提供。", "稍后"],
  ]) {
    it(`leaves an update this copy cannot install to the package manager (${language})`, async () => {
      const { page, errors } = await open({ settings: { language }, core: { check: { update: { installable: false } } } });
      await request(page, "manual");
      await page.locator(".update-window-prompt").waitFor();
      assert.equal(await page.locator(".update-window-body p").first().textContent(), description);
      assert.deepEqual(await page.locator(".update-window-actions button").allTextContents(), [later]);
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), later);
      await shoot(page, `package-manager-${language}`);
      await page.locator(".update-window-confirm").click();
      assert.equal((await core(page)).shown, false);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  it("shows Restarting Tindrel while the restart runs", async () => {
    const { page } = await open({ core: { check: { update: {} }, hold: ["framework:process-restart"] } });
    await request(page, "manual");
    await page.locator(".update-window-prompt").waitFor();
    await page.locator(".update-window-confirm").click();
    await waitForTitle(page, "Restart to finish the update");
    await page.locator(".update-window-confirm").click();
    await waitForTitle(page, "Restarting Tindrel");
    await shoot(page, "relaunching");
    await page.close();
  });

  it("after installing during a focus phase the restart waits for the phase to end", async () => {
    const { page } = await open({ snapshot: FOCUS, settings: { language: "zh", pixelTheme: "pink" }, core: { check: { update: { body: null } } } });
    await request(page, "manual");
    await page.locator(".update-window-prompt").waitFor();
    await page.locator(".update-window-confirm").click();
    await waitForTitle(page, "重启以完成更新");
    const confirm = page.locator(".update-window-confirm");
    assert.equal(await confirm.textContent(), "专注结束后重启");
    assert.equal(await confirm.isDisabled(), true);
    await shoot(page, "restart-after-focus-zh");
    await page.evaluate(() => window.__viewsCore.set({ phase: "shortBreak", isRunning: false }));
    await page.waitForFunction(() => !document.querySelector(".update-window-confirm").disabled);
    assert.equal(await confirm.textContent(), "立即重启");
    await page.close();
  });
});

describe("update requests", () => {
  it("an automatic check that finds an update during focus stays hidden until the phase ends", async () => {
    const { page } = await open({ snapshot: FOCUS, core: { check: { update: {} } } });
    await request(page, "automatic");
    await page.waitForFunction(() => window.__updateCore.core.emitted.some((e) => e.event === "update:availability"));
    const during = await core(page);
    assert.equal(during.shown, false);
    assert.equal(availability(during)[0].payload.version, "0.4.0");
    assert.ok(Number(await page.evaluate(() => localStorage.getItem("tindrel:lastAutomaticCheckAt"))) > 0);
    await page.evaluate(() => window.__viewsCore.set({ phase: "shortBreak", isRunning: false }));
    await page.waitForFunction(() => window.__updateCore.core.shown);
    await page.locator(".update-window-prompt").waitFor();
    await page.close();
  });

  it("takes a request made before the page listened, and an automatic one that finds nothing stays hidden", async () => {
    const { page } = await open({ core: { check: { none: true }, pending: "automatic" } });
    await page.waitForFunction(() => window.__updateCore.core.emitted.some((e) => e.event === "update:availability"));
    const after = await core(page);
    assert.equal(after.shown, false);
    assert.equal(after.pending, null);
    assert.equal(await title(page), "You\u2019re up to date");
    await page.close();
  });

  it("sets the window title in the page's language, also after a change", async () => {
    const { page } = await open({ settings: { language: "zh" } });
    await page.waitForFunction(() => window.__updateCore.core.title === "Tindrel 更新");
    await page.evaluate((settings) => window.__mockCore.emit("settings:changed", { ...settings, language: "en" }), SETTINGS);
    await page.waitForFunction(() => window.__updateCore.core.title === "Tindrel Update");
    await page.close();
  });
});

describe("update window by keyboard", () => {
  it("Escape closes every state of the status view; a failed check focuses TRY AGAIN and LATER is a Tab away", async () => {
    const failure = "Could not fetch a valid release JSON from the remote";
    const { page, errors } = await open({ core: { check: { error: failure }, hold: ["framework:updater-check"] } });
    await request(page, "manual");
    await waitForTitle(page, "CHECKING...");
    await page.keyboard.press("Escape");
    assert.equal((await core(page)).shown, false, "Escape while checking");

    await request(page, "manual");
    await page.evaluate(() => window.__updateCore.release("framework:updater-check"));
    await waitForTitle(page, "Could not reach the update service");
    assert.equal((await core(page)).shown, true);
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "TRY AGAIN");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "LATER");
    await page.keyboard.press("Escape");
    assert.equal((await core(page)).shown, false, "Escape after a failure");
    assert.deepEqual(errors, []);
    await page.close();
  });

  it("TRY AGAIN shows CHECKING while it works, even when the answer comes at once", async () => {
    const { page } = await open({ core: { check: { error: "Could not fetch a valid release JSON from the remote" } } });
    await request(page, "manual");
    await waitForTitle(page, "Could not reach the update service");
    await page.keyboard.press("Enter");
    // The core has answered the second check already; the title, read in the same turn, still says CHECKING.
    const shownOnceAnswered = await page.waitForFunction(() =>
      window.__updateCore.core.answered["framework:updater-check"] === 2 &&
      document.querySelector(".update-window-title")?.textContent);
    assert.equal(await shownOnceAnswered.jsonValue(), "CHECKING...", "the title once the retry's answer is in");
    await waitForTitle(page, "Could not reach the update service");
    await page.close();
  });

  it("a download of unknown size says so once, with the bytes so far beneath", async () => {
    const { page } = await open({ core: { check: { update: {} }, download: { contentLength: undefined, chunks: [1_500_000], stall: true } } });
    await request(page, "manual");
    await page.locator(".update-window-prompt").waitFor();
    await page.keyboard.press("Enter");
    await page.locator(".update-window-progress").waitFor();
    assert.equal(await title(page), "Downloading and verifying update");
    assert.equal(await page.locator(".update-window-progress").textContent(), "1.5 MB");
    await page.keyboard.press("Escape");
    assert.equal((await core(page)).shown, false);
    await page.close();
  });
});
