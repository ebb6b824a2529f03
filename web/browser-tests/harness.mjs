// Shared by the browser tests: serves web/dist on a loopback port, starts Debian's Chromium and opens a window
// kind of the built page with a mock of the native bridge.
import { createServer } from "node:http";
import { mkdir, readFile } from "node:fs/promises";
import { extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const WEB = resolve(fileURLToPath(new URL("..", import.meta.url)));
export const DIST = join(WEB, "dist");
export const SHOTS = join(WEB, "test-results");
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

export const WINDOWS = {
  popover: { size: [320, 365], root: "section.px-popover" },
  pet: { size: [120, 120], root: "main.pet-window" },
  notch: { size: [240, 64], root: "main.notch-window .notch-shelf canvas.pet-canvas" },
  settings: { size: [440, 660], root: "main.px-settings" },
  activity: { size: [680, 850], root: "main.activity-panel" },
  update: { size: [440, 360], root: "main.update-window" },
};

export const SETTINGS = {
  focusMinutes: 25, shortBreakMinutes: 5, longBreakMinutes: 15, longBreakInterval: 4, displayMode: "menuBar",
  lawnPosition: "bottom", petSpecies: "fox", petSpeed: 50, petOpacity: 100, petFollowMouse: false,
  showDesktopPetCountdown: true, focusNotificationsEnabled: true, breakNotificationsEnabled: true,
  autoCheckUpdates: true, pixelTheme: "neon", language: "en",
};

// Runs in the page before its own script, as the program's injection does.
export function installMockCore({ settings }) {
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

export async function openBrowser() {
  await mkdir(SHOTS, { recursive: true });
  const server = createServer(serveDist);
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
  });

  /** Opens the page as the given window kind, at that window's size unless `size` says otherwise. */
  async function openWindow(kind, { mock = true, search = `?window=${kind}`, size, settings = SETTINGS } = {}) {
    const [width, height] = size ?? WINDOWS[kind]?.size ?? [400, 400];
    const page = await browser.newPage({ viewport: { width, height } });
    const errors = [];
    page.on("pageerror", (error) => errors.push(error));
    if (mock) await page.addInitScript(installMockCore, { settings });
    await page.goto(`${origin}/index.html${search}`);
    return { page, errors };
  }

  return {
    browser,
    origin,
    openWindow,
    async close() {
      await browser.close();
      await new Promise((done) => server.close(done));
    },
  };
}
