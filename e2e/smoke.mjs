// Attaches to the running program's web views over CDP and checks the four start-up pages, the page
// bridge and the permission checks; then reports start-up time and memory.
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { parseArgs } from "node:util";
import { startCdpProxy } from "./cdp_proxy.mjs";
import { check, chromium, runChecks, sleep, until, x11On } from "./support.mjs";


const { values: options } = parseArgs({
  options: {
    port: { type: "string" },
    pid: { type: "string" },
    "start-ms": { type: "string" },
    display: { type: "string" },
    // Launch at login: where the entry lands, and the program it must start (the one running).
    "autostart-entry": { type: "string" },
    program: { type: "string" },
  },
});
const DEBUG_ADDRESS = `127.0.0.1:${options.port}`;
const PROGRAM_PID = Number(options.pid);
const START_MS = Number(options["start-ms"]);
const DISPLAY = options.display;
const START_WINDOWS = ["activity", "notch", "pet", "settings"];
const START_SNAPSHOT = {
  phase: "idle",
  remainingSeconds: 1500,
  totalSeconds: 1500,
  completedFocusSessions: 0,
  isRunning: false,
  isPaused: false,
};

// Titles of the program's windows that the X server shows right now.
const x11 = (tool, args) => x11On(DISPLAY, tool, args);

// The program's windows are titled "Tindrel <kind>"; its tray icon and menu carry the bare name.
function shownWindows() {
  const ids = x11("xdotool", ["search", "--onlyvisible", "--name", "^Tindrel "]).split("\n").filter(Boolean);
  return ids.map((id) => ({ id, title: x11("xdotool", ["getwindowname", id]) }));
}

function shownWindowTitles() {
  return shownWindows().map(({ title }) => title).filter(Boolean).sort();
}

function processAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// The program and every process below it (the web engine's helpers).
function processTree(root) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(entry), Number(fields[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i += 1) {
    for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  }
  return tree;
}

function memoryKiB(pid) {
  const field = (text, name) => Number((text.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m")) ?? [0, 0])[1]);
  try {
    const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    const rss = field(readFileSync(`/proc/${pid}/status`, "utf8"), "VmRSS");
    const pss = field(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"), "Pss");
    return { pid, name, rss, pss };
  } catch {
    return null;
  }
}

async function main() {
  await until("the DevTools endpoint", async () => {
    if (!processAlive(PROGRAM_PID)) throw new Error("the program exited during start-up");
    const list = await (await fetch(`http://${DEBUG_ADDRESS}/json/list`)).json();
    return list.filter((target) => target.type === "page").length >= START_WINDOWS.length;
  }, 30000).catch((error) => {
    if (!processAlive(PROGRAM_PID)) throw new Error("the program exited during start-up");
    throw error;
  });

  const proxy = await startCdpProxy(DEBUG_ADDRESS);
  const browser = await chromium.connectOverCDP(proxy.wsEndpoint, { timeout: 15000 });
  try {
    const pages = browser.contexts().flatMap((context) => context.pages());
    const byLabel = new Map();
    for (const page of pages) {
      await until(`${page.url()} to load`, () =>
        page.evaluate(() => document.readyState === "complete" && !!window.__TINDREL_IPC__), 30000);
      const facts = await page.evaluate(() => {
        const navigation = performance.getEntriesByType("navigation")[0];
        return {
          label: window.__TINDREL_IPC__.label,
          kind: new URLSearchParams(location.search).get("window"),
          origin: location.origin,
          navigationStartMs: performance.timeOrigin,
          loadedAtMs: performance.timeOrigin + (navigation ? navigation.loadEventEnd : performance.now()),
        };
      });
      byLabel.set(facts.label, { page, facts });
    }

    const labels = [...byLabel.keys()].sort();
    check(JSON.stringify(labels) === JSON.stringify(START_WINDOWS), "exactly the four start-up windows exist",
      labels.join(","));
    const shownAtStart = shownWindowTitles();
    check(shownAtStart.length === 0, "every start-up window is hidden", shownAtStart.join(", "));
    const startupMs = Math.max(...[...byLabel.values()].map(({ facts }) => facts.loadedAtMs)) - START_MS;

    for (const [label, { page, facts }] of byLabel) {
      check(facts.kind === label, `${label}: the page's window kind is its label`, `kind ${facts.kind}`);
      check(facts.origin === "tindrel://localhost", `${label}: served from tindrel://localhost`, facts.origin);
      const answers = await page.evaluate(async () => {
        const ipc = window.__TINDREL_IPC__;
        const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
        return {
          state: await settle(ipc.request("timer_get_state", "{}")),
          resize: await settle(ipc.request("framework:window-set-size", JSON.stringify({ width: 900, height: 900 }))),
          restart: await settle(ipc.request("framework:process-restart", "{}")),
          version: await settle(ipc.request("framework:app-version", "{}")),
          wrongCase: await settle(ipc.request("Timer_start", "{}")),
          badArgs: await settle(ipc.request("update_open", JSON.stringify({ manual: 1 }))),
        };
      });
      check(answers.state.ok && JSON.stringify(JSON.parse(answers.state.value)) === JSON.stringify(START_SNAPSHOT),
        `${label}: timer_get_state gives the start snapshot`, JSON.stringify(answers.state));
      check(!answers.resize.ok && /not allowed/.test(answers.resize.error),
        `${label}: resizing its own window is refused`, JSON.stringify(answers.resize));
      check(!answers.restart.ok && /not allowed/.test(answers.restart.error),
        `${label}: a process restart is refused outside the update window`, JSON.stringify(answers.restart));
      check(answers.version.ok && JSON.parse(answers.version.value) === "0.3.3", `${label}: app version`,
        JSON.stringify(answers.version));
      check(!answers.wrongCase.ok && answers.wrongCase.error === "Command Timer_start not found",
        `${label}: a name in the wrong case is not found`, JSON.stringify(answers.wrongCase));
    }

    // An event emitted by one page reaches the others through the core.
    const pet = byLabel.get("pet").page;
    await pet.evaluate(() => {
      window.__smokeEvents = [];
      window.__TINDREL_IPC__.subscribe((name, payload) => window.__smokeEvents.push([name, payload]));
    });
    const settings = byLabel.get("settings").page;
    const emitted = await settings.evaluate(() =>
      window.__TINDREL_IPC__.request("framework:emit", JSON.stringify({ event: "smoke:ping", payload: { n: 1 } })),
    );
    check(emitted === "null", "framework:emit answers null");
    const received = await until("the emitted event", () =>
      pet.evaluate(() => window.__smokeEvents.find(([name]) => name === "smoke:ping")), 5000).catch(() => null);
    check(received && JSON.parse(received[1]).n === 1, "the emitted event reaches another window");

    // The settings page loads its settings from the core and follows a saved change.
    const stored = JSON.parse(await settings.evaluate(() => window.__TINDREL_IPC__.request("settings_get", "{}")));
    check(Object.keys(stored).length === 16 && stored.pixelTheme === "tomato", "settings_get answers the 16 defaults",
      JSON.stringify(stored));
    const themed = async (theme) => until(`the settings page in the ${theme} theme`, () =>
      settings.evaluate((t) => document.querySelector(`[data-window="settings"] [data-pixel-theme="${t}"], ` +
        `[data-window="settings"][data-pixel-theme="${t}"]`) !== null, theme), 5000).catch(() => false);
    check(await themed("tomato"), "the settings page shows the loaded settings");
    await settings.evaluate((record) => window.__TINDREL_IPC__.request("settings_save",
      JSON.stringify({ settings: { ...record, pixelTheme: "neon" } })), stored);
    check(await themed("neon"), "the settings page follows a saved change");
    await settings.evaluate((record) => window.__TINDREL_IPC__.request("settings_save",
      JSON.stringify({ settings: record })), stored);

    // settings_open shows the settings window after answering, and the window hears that it has focus.
    await settings.evaluate(() => {
      window.__smokeEvents = [];
      window.__TINDREL_IPC__.subscribe((name, payload) => window.__smokeEvents.push([name, payload]));
    });
    const opened = await settings.evaluate(() => window.__TINDREL_IPC__.request("settings_open", "{}"));
    check(opened === "null", "settings_open answers null");
    // (Attaching Playwright makes every page report itself visible, so the X server is asked instead.)
    const titles = await until("the settings window to show", () => {
      const shown = shownWindowTitles();
      return shown.length > 0 && shown;
    }, 5000).catch(() => []);
    check(JSON.stringify(titles) === JSON.stringify(["Tindrel Settings"]),
      "settings_open shows the settings window only", titles.join(", "));

    const settingsWindow = shownWindows().find(({ title }) => title === "Tindrel Settings");
    const states = settingsWindow ? x11("xprop", ["-id", settingsWindow.id, "_NET_WM_STATE"]) : "";
    check(settingsWindow && !/_NET_WM_STATE_SKIP_TASKBAR/.test(states), "the shown settings window is in the taskbar",
      states);

    const focused = await until("the focus change", () =>
      settings.evaluate(() => window.__smokeEvents.find(([name]) => name === "framework:focus-changed")), 5000)
      .catch(() => null);
    check(focused && JSON.stringify(JSON.parse(focused[1])) === JSON.stringify({ label: "settings", focused: true }),
      "the settings page hears framework:focus-changed", JSON.stringify(focused));

    // Launch at login writes an entry that starts the program that is running (installed or built), then
    // removes it again.
    if (options["autostart-entry"]) {
      const entryPath = options["autostart-entry"];
      const enabled = await settings.evaluate(() => window.__TINDREL_IPC__.request("framework:autostart-enable", "{}"));
      const entry = existsSync(entryPath) ? readFileSync(entryPath, "utf8") : "";
      const line = (key) => entry.split("\n").find((l) => l.startsWith(`${key}=`)) ?? "";
      check(enabled === "null" && line("Exec") === `Exec="${options.program}"`,
        "launch at login starts the running program", `${enabled} ${line("Exec")}`);
      check(line("TryExec") === `TryExec=${options.program}`,
        "launch at login is skipped once the running program is gone (TryExec)", line("TryExec"));
      await settings.evaluate(() => window.__TINDREL_IPC__.request("framework:autostart-disable", "{}"));
      check(!existsSync(entryPath), "turning launch at login off removes its entry");
    }

    await sleep(500);
    const memory = processTree(PROGRAM_PID).map(memoryKiB).filter(Boolean);
    const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
    const total = (key) => memory.reduce((sum, entry) => sum + entry[key], 0);
    const firstNavigationMs = Math.min(...[...byLabel.values()].map(({ facts }) => facts.navigationStartMs)) - START_MS;
    console.log(`start-up to four loaded pages: ${Math.round(startupMs)} ms ` +
      `(first page navigation began at ${Math.round(firstNavigationMs)} ms)`);
    console.log(`memory of ${memory.length} processes: RSS ${mib(total("rss"))}, PSS ${mib(total("pss"))}`);
    for (const entry of memory) console.log(`  ${entry.pid} ${entry.name}: RSS ${mib(entry.rss)}, PSS ${mib(entry.pss)}`);
  } finally {
    await browser.close().catch(() => {});
    proxy.close();
  }
}

await runChecks("smoke", main);
