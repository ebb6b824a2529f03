// The built page in headless Chromium with a mock of the native bridge: every window kind shows its root,
// the boot page's loading line, and the settings window's notch alert.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { mkdir, readFile } from "node:fs/promises";
import { extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const WEB = resolve(fileURLToPath(new URL("..", import.meta.url)));
const DIST = join(WEB, "dist");
const SHOTS = join(WEB, "test-results");
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

const WINDOWS = {
  popover: { size: [320, 365], root: "section.px-popover" },
  pet: { size: [120, 120], root: "main.pet-window" },
  notch: { size: [240, 64], root: "main.notch-window .notch-shelf canvas.pet-canvas" },
  settings: { size: [440, 660], root: "main.px-settings" },
  activity: { size: [680, 850], root: "main.activity-panel" },
  update: { size: [440, 360], root: "main.update-window" },
};

const SETTINGS = {
  focusMinutes: 25, shortBreakMinutes: 5, longBreakMinutes: 15, longBreakInterval: 4, displayMode: "menuBar",
  lawnPosition: "bottom", petSpecies: "fox", petSpeed: 50, petOpacity: 100, petFollowMouse: false,
  showDesktopPetCountdown: true, focusNotificationsEnabled: true, breakNotificationsEnabled: true,
  autoCheckUpdates: true, pixelTheme: "neon", language: "en",
};

// Runs in the page before its own script, as the program's injection does.
function installMockCore({ settings }) {
  const label = new URLSearchParams(location.search).get("window") || "settings";
  const subscribers = [];
  const calls = [];
  const snapshot = { phase: "focus", remainingSeconds: 1207, totalSeconds: 1500, completedFocusSessions: 2, isRunning: true, isPaused: false };
  const answers = {
    settings_get: () => settings,
    settings_save: (args) => args.settings,
    timer_get_state: () => snapshot,
    notch_window_ready: () => null,
    "framework:app-version": () => "0.3.3",
  };
  window.__TINDREL_IPC__ = {
    label,
    request(operation, argsJson) {
      calls.push(operation);
      const answer = answers[operation];
      if (!answer) return Promise.reject(`Command ${operation} not found`);
      return Promise.resolve(JSON.stringify(answer(JSON.parse(argsJson))));
    },
    subscribe(handler) {
      subscribers.push(handler);
    },
  };
  window.__mockCore = {
    calls,
    emit(event, payload) {
      for (const handler of subscribers) handler(event, JSON.stringify(payload));
    },
  };
}

let server;
let origin;
let browser;

async function serveDist(request, response) {
  const path = new URL(request.url, "http://localhost").pathname;
  const file = normalize(join(DIST, path === "/" ? "index.html" : path));
  if (!file.startsWith(DIST)) return response.writeHead(404).end();
  try {
    const body = await readFile(file);
    response.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" }).end(body);
  } catch {
    response.writeHead(404).end();
  }
}

async function openWindow(kind, { mock = true, search = `?window=${kind}` } = {}) {
  const [width, height] = WINDOWS[kind]?.size ?? [400, 400];
  const page = await browser.newPage({ viewport: { width, height } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  if (mock) await page.addInitScript(installMockCore, { settings: SETTINGS });
  await page.goto(`${origin}/index.html${search}`);
  return { page, errors };
}

before(async () => {
  await mkdir(SHOTS, { recursive: true });
  server = createServer(serveDist);
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
  });
});

after(async () => {
  await browser?.close();
  await new Promise((done) => server?.close(done));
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
      const page = await browser.newPage({ viewport: { width: 320, height: 365 } });
      await page.route("**/assets/*.js", (route) => route.abort());
      await page.goto(`${origin}/index.html?window=${kind}`);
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
    page.on("dialog", async (dialog) => {
      dialogs.push([dialog.type(), dialog.message()]);
      await dialog.accept();
    });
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
