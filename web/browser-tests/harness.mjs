// Shared by the browser tests: serves web/dist on a loopback port and opens window kinds of the built page,
// with a mock of the native bridge, in the web engine the program ships. That engine is the test host
// (tests/browser_host, built with the C++ tests): Qt WebEngine in a virtual X display of its own, driven by
// Playwright over its remote debugging port, as the desktop tests drive the program. See README.md here.
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { existsSync } from "node:fs";
import { mkdir, readFile } from "node:fs/promises";
import { createServer as createNetServer } from "node:net";
import { extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { startCdpProxy } from "../../e2e/cdp_proxy.mjs";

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

export const THEMES = ["tomato", "native", "warm", "neon", "pink"];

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

// Ending the run by a signal still runs the "exit" handlers below, which end the engine and its display.
for (const signal of ["SIGINT", "SIGTERM"]) process.once(signal, () => process.exit(128 + (signal === "SIGINT" ? 2 : 15)));

// The host is built with the C++ tests; TINDREL_BUILD_DIR names the build directory (default: build).
function hostProgram() {
  const buildDir = resolve(WEB, "..", process.env.TINDREL_BUILD_DIR ?? "build");
  const program = join(buildDir, "tests", "tindrel_web_test_host");
  if (!existsSync(program)) {
    throw new Error(`${program} is missing: build the tests first (bash scripts/build ${buildDir}), or set TINDREL_BUILD_DIR`);
  }
  return program;
}

const freePort = () =>
  new Promise((done, fail) => {
    const server = createNetServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });

// Ends a child process and waits until it has: TERM, and KILL after 3 s. A display server still ending when
// the next test file starts its own could keep that one's clients out.
async function endChild(child, signal) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((done) => child.once("exit", done));
  const send = (name) => {
    try {
      signal(name);
    } catch {
      // gone meanwhile
    }
  };
  send("SIGTERM");
  const timer = setTimeout(() => send("SIGKILL"), 3000);
  await ended;
  clearTimeout(timer);
}

// A virtual X display of our own, so that runs in parallel never share windows and no window shows on a desktop.
// Its number is drawn at random, not the lowest free one (a server still ending could take a new server's socket
// path with it); a number in use makes Xvfb end at once, and another is tried.
async function startDisplay() {
  for (let attempt = 1; ; attempt += 1) {
    const number = 1000 + Math.floor(Math.random() * 30000);
    try {
      return await startDisplayNumbered(number);
    } catch (error) {
      if (attempt === 5) throw error;
    }
  }
}

async function startDisplayNumbered(number) {
  // -noreset: without it the server starts over each time its last client leaves, and turns away one that
  // comes meanwhile.
  const args = [`:${number}`, "-displayfd", "3", "-noreset", "-screen", "0", "1440x900x24", "-nolisten", "tcp"];
  const xvfb = spawn("Xvfb", args, {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  await new Promise((done, fail) => {
    let text = "";
    let log = "";
    xvfb.stdio[2].on("data", (chunk) => (log += chunk));
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) done();
    });
    xvfb.once("error", (error) => fail(new Error(`Xvfb could not start: ${error.message}`)));
    xvfb.once("exit", (code) => fail(new Error(`Xvfb ended with ${code}: ${log}`)));
  });
  const orphaned = () => xvfb.kill("SIGKILL");
  process.once("exit", orphaned);
  return {
    display: `:${number}`,
    async stop() {
      process.off("exit", orphaned);
      await endChild(xvfb, (signal) => xvfb.kill(signal));
    },
  };
}

async function startHost(display) {
  const port = await freePort();
  // Its own process group, so that ending it also ends the web engine's helper processes.
  const host = spawn(hostProgram(), ["--port", String(port)], {
    detached: true,
    stdio: ["ignore", "ignore", "pipe"],
    env: { ...process.env, DISPLAY: display, QT_QPA_PLATFORM: "xcb" },
  });
  let log = "";
  host.stderr.on("data", (chunk) => (log = (log + chunk).slice(-4000)));
  let exited = null;
  host.once("exit", (code, signal) => (exited = code ?? signal));
  const address = `127.0.0.1:${port}`;
  for (const deadline = Date.now() + 30000; ; ) {
    if (exited !== null) throw new Error(`the test host ended with ${exited}:\n${log}`);
    try {
      if ((await fetch(`http://${address}/json/version`)).ok) break;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error(`the test host did not open its debugging port:\n${log}`);
    await new Promise((done) => setTimeout(done, 100));
  }
  // A test run that is cut short (a timeout, Ctrl-C) must not leave the engine running.
  const orphaned = () => {
    if (exited === null) process.kill(-host.pid, "SIGKILL");
  };
  process.once("exit", orphaned);
  return {
    address,
    async stop() {
      process.off("exit", orphaned);
      await endChild(host, (signal) => process.kill(-host.pid, signal));
    },
  };
}

export async function openBrowser() {
  await mkdir(SHOTS, { recursive: true });
  const server = createServer(serveDist);
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const display = await startDisplay();
  const stopped = [];
  try {
    const host = await startHost(display.display);
    stopped.push(() => host.stop());
    const proxy = await startCdpProxy(host.address);
    stopped.push(() => proxy.close());
    const browser = await chromium.connectOverCDP(proxy.wsEndpoint, { timeout: 15000 });
    stopped.unshift(() => browser.close().catch(() => undefined));
    const context = browser.contexts()[0];
    // The host's first window: every test page is opened from it, as a window of its own.
    const home = context.pages()[0];

    /**
     * A blank page in a new host window of the given size; `reducedMotion` emulates the user's preference.
     * The host has one browser profile: pages of one test file share storage for their origin.
     */
    async function newPage({ size = [400, 400], reducedMotion } = {}) {
      const [width, height] = size;
      const [page] = await Promise.all([
        context.waitForEvent("page"),
        home.evaluate(([w, h]) => void window.open("about:blank", "_blank", `width=${w},height=${h}`), [width, height]),
      ]);
      // The engine makes a window at least 100 x 100 (the notch window is 64 high): the viewport is set exactly.
      if (width < 100 || height < 100) await page.setViewportSize({ width, height });
      if (reducedMotion) await page.emulateMedia({ reducedMotion });
      return page;
    }

    /**
     * Opens the page as the given window kind, at that window's size unless `size` says otherwise; `init` adds
     * more scripts ([function, argument] pairs) that run after the mock core and before the page's own.
     */
    async function openWindow(kind, { mock = true, search = `?window=${kind}`, size, settings = SETTINGS, reducedMotion, init = [] } = {}) {
      const page = await newPage({ size: size ?? WINDOWS[kind]?.size, reducedMotion });
      const errors = [];
      page.on("pageerror", (error) => errors.push(error));
      if (mock) await page.addInitScript(installMockCore, { settings });
      for (const [script, argument] of init) await page.addInitScript(script, argument);
      await page.goto(`${origin}/index.html${search}`);
      return { page, errors };
    }

    return {
      browser,
      origin,
      newPage,
      openWindow,
      async close() {
        for (const stop of stopped) await stop();
        await display.stop();
        await new Promise((done) => server.close(done));
      },
    };
  } catch (error) {
    for (const stop of stopped) await stop();
    await display.stop();
    server.close();
    throw error;
  }
}
