// Drives the settings window of the running program like a person: opens it from the tray menu, raises the
// focus length with the stepper, saves, and sees the popover and the timer take the new length; then picks
// the desktop pet as the display mode, saves, and sees the pet appear. Clicks are real pointer clicks at the
// page elements' places on screen; the page is only read over CDP.
import { existsSync, mkdirSync } from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";
import { startCdpProxy } from "./cdp_proxy.mjs";
import { check, chromium, runChecks, runOn, sleep, until, x11On } from "./support.mjs";

const { values: options } = parseArgs({
  options: {
    port: { type: "string" },
    display: { type: "string" },
    shots: { type: "string" },
    "config-home": { type: "string" },
  },
});
const DEBUG_ADDRESS = `127.0.0.1:${options.port}`;
const DISPLAY = options.display;
const SHOTS = options.shots ?? path.join(process.cwd(), "e2e-shots");
// Launch at login is the XDG autostart entry in the program's configuration home.
const AUTOSTART_ENTRY = path.join(options["config-home"] ?? "", "autostart", "tindrel.desktop");

const run = (tool, args, encoding) => runOn(DISPLAY, tool, args, encoding);
const x11 = (tool, args) => x11On(DISPLAY, tool, args);
const visibleNamed = (pattern) => x11("xdotool", ["search", "--onlyvisible", "--name", pattern]).split("\n").filter(Boolean);

function geometry(id) {
  const shell = Object.fromEntries(
    x11("xdotool", ["getwindowgeometry", "--shell", id]).split("\n").map((line) => line.split("=")),
  );
  return { x: Number(shell.X), y: Number(shell.Y), width: Number(shell.WIDTH), height: Number(shell.HEIGHT) };
}

const sized = (width, height) =>
  x11("xdotool", ["search", "--onlyvisible", "--class", "^tindrel$"]).split("\n").filter(Boolean)
    .map(geometry).filter((g) => g.width === width && g.height === height);

function click(point, button = 1) {
  run("xdotool", ["mousemove", String(Math.round(point.x)), String(Math.round(point.y)), "click", String(button)]);
}

// The tray menu: a shown top-level window named after the product, larger than Qt's 1 x 1 helper.
function menuShown() {
  const topLevel = x11("xwininfo", ["-root", "-tree"]).split("\n")
    .map((line) => line.match(/^     (0x[0-9a-f]+) "Tindrel": \(.*\)\s+(\d+)x(\d+)/))
    .filter((match) => match && Number(match[2]) > 1 && Number(match[3]) > 1);
  return topLevel.some(([, id]) => /IsViewable/.test(x11("xwininfo", ["-id", id])));
}

async function chooseFromMenu(icon, keys) {
  click(icon, 3);
  await until("the tray menu", () => menuShown(), 5000);
  run("xdotool", ["key", ...keys]);
  await until("the tray menu to close", () => !menuShown(), 5000);
}

function screenshot(name) {
  mkdirSync(SHOTS, { recursive: true });
  run("import", ["-window", "root", path.join(SHOTS, name)]);
}

async function main() {
  const panelId = await until("the tray panel", () => visibleNamed("^panel$")[0], 10000);
  const panel = geometry(panelId);
  const icon = { x: panel.x + Math.floor(panel.width / 2), y: panel.y + Math.floor(panel.height / 2) };

  const proxy = await startCdpProxy(DEBUG_ADDRESS);
  const browser = await chromium.connectOverCDP(proxy.wsEndpoint, { timeout: 15000 });
  try {
    const pageOf = (kind) => browser.contexts().flatMap((context) => context.pages()).find((page) => page.url().includes(`window=${kind}`));
    const settings = pageOf("settings");
    if (!settings) throw new Error("the settings page is not there");
    const invoke = (name, args = {}) =>
      settings.evaluate(([n, a]) => window.__TINDREL_IPC__.request(n, a).then((v) => JSON.parse(v)), [name, JSON.stringify(args)]);
    const timerState = () => invoke("timer_get_state");

    await chooseFromMenu(icon, ["Up", "Up", "Return"]); // "Settings" is above "Quit", the last item
    const settingsId = await until("the settings window", () => visibleNamed("^Tindrel Settings$")[0], 5000).catch(() => null);
    check(settingsId, "Settings from the tray menu shows the settings window");
    if (!settingsId) return;
    const frame = geometry(settingsId);
    check(frame.width === 440 && frame.height === 660, "the settings window is 440 x 660", JSON.stringify(frame));

    // The web engine's Chromium is older than Playwright's injected helpers expect: elements are found with
    // plain DOM calls and clicked with the real pointer at their centres.
    const pressOnScreen = async (selector, label) => {
      const box = await settings.evaluate(([css, text]) => {
        const named = (e) => [e.textContent.trim(), e.getAttribute("aria-label"), e.querySelector("span")?.textContent];
        const element = [...document.querySelectorAll(css)].find((e) => !text || named(e).includes(text));
        if (!element) return null;
        element.scrollIntoView({ block: "center" });
        const r = element.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      }, [selector, label]);
      if (!box) throw new Error(`no ${label ?? selector} in the settings window`);
      const at = geometry(settingsId);
      click({ x: at.x + box.x, y: at.y + box.y });
      await sleep(150);
    };
    const read = (selector) => settings.evaluate((css) => document.querySelector(css)?.textContent ?? null, selector);
    const fieldValue = (id) => settings.evaluate((css) => document.getElementById(css)?.value ?? null, id);

    const before = await invoke("settings_get");
    await pressOnScreen(".px-set-tab", "FOCUS");
    check(await read(".px-set-tab.active") === "FOCUS", "the FOCUS tab opens");
    await pressOnScreen(".px-stepper button", "FOCUS DURATION +");
    await pressOnScreen(".px-stepper button", "FOCUS DURATION +");
    const raised = String(before.focusMinutes + 2);
    check(await fieldValue("focus-minutes") === raised, "the stepper raises the focus length by 2", await fieldValue("focus-minutes"));
    check((await read(".px-unsaved-indicator"))?.includes("UNSAVED CHANGES"), "the save bar marks the unsaved change");
    screenshot("settings-focus-changed.png");
    await pressOnScreen(".px-save-btn");
    const saved = await until("the save", async () => {
      const stored = await invoke("settings_get");
      return stored.focusMinutes === Number(raised) && stored;
    }, 5000).catch(() => null);
    check(saved, "SAVE stores the new focus length");
    check(await until("the marker to go", async () => (await read(".px-unsaved-indicator")) === null, 3000).catch(() => false),
      "the unsaved marker goes after saving");

    const idle = await timerState();
    check(idle.phase === "idle" && idle.totalSeconds === Number(raised) * 60, "the idle timer takes the new length", JSON.stringify(idle));

    click(icon);
    await until("the popover", () => visibleNamed("^Tindrel Timer$").length > 0, 10000).catch(() => false);
    const popover = await until("the popover's page", () => pageOf("popover"), 10000).catch(() => null);
    const popoverTimer = () => popover?.evaluate(() => document.querySelector(".px-camp-timer")?.textContent ?? "");
    const shown = await until("the popover's countdown", async () => (await popoverTimer()) === `${raised}:00` && true, 5000).catch(() => false);
    check(shown, `the popover shows ${raised}:00`, String(await popoverTimer()));
    screenshot("settings-popover-new-length.png");
    run("xdotool", ["windowfocus", panelId]); // the popover hides when it loses focus
    await until("the popover to hide", () => visibleNamed("^Tindrel Timer$").length === 0, 5000).catch(() => false);

    await chooseFromMenu(icon, ["Down", "Down", "Return"]); // "Start", below "Open Timer"
    const started = await until("the timer to run", async () => {
      const state = await timerState();
      return state.isRunning && state;
    }, 5000).catch(() => null);
    check(started && started.phase === "focus" && started.totalSeconds === Number(raised) * 60 && started.remainingSeconds > (Number(raised) - 1) * 60,
      "Start from the tray counts down the new length", JSON.stringify(started));
    await sleep(1200);
    mkdirSync(SHOTS, { recursive: true });
    run("import", ["-window", "root", "-crop", `${panel.width}x${panel.height}+${panel.x}+${panel.y}`, path.join(SHOTS, "settings-tray-countdown.png")]);
    await invoke("timer_reset");

    // The SYSTEM tab: the running version, and the launch-at-login switch writes and removes the entry at once.
    await pressOnScreen(".px-set-tab", "SYSTEM");
    const version = await until("the version", async () => {
      const text = await read("#app-update-heading + p");
      return /^VERSION \d+\.\d+\.\d+/.test(text ?? "") && text;
    }, 5000).catch(() => null);
    check(version, "the status card shows the running version", String(await read("#app-update-heading + p")));
    if (options["config-home"]) {
      const launchSwitch = ".px-system-row .px-toggle";
      const pressed = () => settings.evaluate((css) => document.querySelector(css)?.getAttribute("aria-pressed"), launchSwitch);
      check(!existsSync(AUTOSTART_ENTRY) && (await pressed()) === "false", "launch at login starts off");
      await pressOnScreen(launchSwitch);
      const on = await until("the autostart entry", async () => existsSync(AUTOSTART_ENTRY) && (await pressed()) === "true", 5000).catch(() => false);
      check(on, "switching launch at login on writes the autostart entry", AUTOSTART_ENTRY);
      screenshot("settings-system-launch-at-login.png");
      await pressOnScreen(launchSwitch);
      const off = await until("the entry to go", async () => !existsSync(AUTOSTART_ENTRY) && (await pressed()) === "false", 5000).catch(() => false);
      check(off, "switching it off removes the entry");
    }

    // The display mode from the settings window: the desktop pet appears after SAVE.
    await pressOnScreen(".px-set-tab", "COMPANION");
    await pressOnScreen(".px-mode-row button", "DESKTOP");
    check(await read(".px-follow-row span") === "FOLLOW CURSOR", "choosing DESKTOP shows the follow switch");
    await pressOnScreen(".px-save-btn");
    const pets = await until("the desktop pet", () => {
      const found = sized(120, 120);
      return found.length > 0 && found;
    }, 5000).catch(() => []);
    check(pets.length === 1, "the desktop pet appears after saving the desktop mode", JSON.stringify(pets));
    await sleep(300);
    screenshot("settings-desktop-pet.png");

    // Leave the program as the tests after this one expect it: menu-bar mode, the usual focus length.
    await invoke("settings_save", { settings: { ...(await invoke("settings_get")), displayMode: "menuBar", focusMinutes: before.focusMinutes } });
    await until("the pet to go", () => sized(120, 120).length === 0, 3000).catch(() => false);
  } finally {
    await browser.close().catch(() => {});
    proxy.close();
  }
}

await runChecks("settings", main);
