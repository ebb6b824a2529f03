// Drives the tray icon of the running program in the XEmbed tray of `trayer`: the icon appears and
// animates, "Start" from its menu starts the timer and puts the minutes into the icon, a left click
// shows the popover under the pointer, a click soon after keeps it, a later one or a loss of focus
// hides it, and "Quit" ends the program (the caller checks its exit status).
import { createHash } from "node:crypto";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";
import { startCdpProxy } from "./cdp_proxy.mjs";
import { check, chromium, runChecks, runOn, sleep, until, x11On } from "./support.mjs";


const { values: options } = parseArgs({
  options: {
    port: { type: "string" },
    display: { type: "string" },
    "work-top": { type: "string" },
    shots: { type: "string" },
  },
});
const DEBUG_ADDRESS = `127.0.0.1:${options.port}`;
const DISPLAY = options.display;
const WORK_AREA_TOP = Number(options["work-top"]);
const SHOTS = options.shots ?? "";

const run = (tool, args, encoding) => runOn(DISPLAY, tool, args, encoding);
const x11 = (tool, args) => x11On(DISPLAY, tool, args);

function geometry(id) {
  const shell = Object.fromEntries(
    x11("xdotool", ["getwindowgeometry", "--shell", id]).split("\n").map((line) => line.split("=")),
  );
  return { x: Number(shell.X), y: Number(shell.Y), width: Number(shell.WIDTH), height: Number(shell.HEIGHT) };
}

const visibleNamed = (pattern) => x11("xdotool", ["search", "--onlyvisible", "--name", pattern]).split("\n").filter(Boolean);
const popoverShown = () => visibleNamed("^Tindrel Timer$").length > 0;

// The tray menu: a shown top-level window named after the product (only in _NET_WM_NAME, where xdotool
// does not look) that is larger than Qt's 1 x 1 helper window.
function menuShown() {
  const topLevel = x11("xwininfo", ["-root", "-tree"]).split("\n")
    .map((line) => line.match(/^     (0x[0-9a-f]+) "Tindrel": \(.*\)\s+(\d+)x(\d+)/))
    .filter((match) => match && Number(match[2]) > 1 && Number(match[3]) > 1);
  return topLevel.some(([, id]) => /IsViewable/.test(x11("xwininfo", ["-id", id])));
}

// The tray's pixels, straight from the X server, as RGBA rows.
function grab(area, name) {
  const crop = `${area.width}x${area.height}+${area.x}+${area.y}`;
  const rgba = run("import", ["-window", "root", "-crop", crop, "-depth", "8", "rgba:-"], "buffer");
  if (SHOTS && name) {
    mkdirSync(SHOTS, { recursive: true });
    run("import", ["-window", "root", path.join(SHOTS, `${name}-screen.png`)]);
    run("import", ["-window", "root", "-crop", crop, path.join(SHOTS, `${name}-tray.png`)]);
  }
  return rgba;
}

const digest = (rgba) => createHash("sha1").update(rgba).digest("hex");

// The rows the icon draws on: pixels that differ from the panel's corner pixel.
function drawnRows(rgba, area) {
  const background = rgba.subarray(0, 4);
  let top = area.height;
  let bottom = -1;
  for (let y = 0; y < area.height; y += 1) {
    for (let x = 0; x < area.width; x += 1) {
      const at = (y * area.width + x) * 4;
      const distance = Math.abs(rgba[at] - background[0]) + Math.abs(rgba[at + 1] - background[1]) +
        Math.abs(rgba[at + 2] - background[2]);
      if (distance > 48) {
        top = Math.min(top, y);
        bottom = Math.max(bottom, y);
      }
    }
  }
  return bottom < 0 ? 0 : bottom - top + 1;
}

function click(point, button = 1) {
  run("xdotool", ["mousemove", String(point.x), String(point.y), "click", String(button)]);
}

async function chooseFromMenu(icon, keys) {
  click(icon, 3);
  await until("the tray menu", () => menuShown(), 5000);
  run("xdotool", ["key", ...keys]);
  await until("the tray menu to close", () => !menuShown(), 5000);
}

async function main() {
  const panelId = await until("the tray panel", () => visibleNamed("^panel$")[0], 10000);
  const panel = geometry(panelId);
  const icon = { x: panel.x + Math.floor(panel.width / 2), y: panel.y + Math.floor(panel.height / 2) };

  const first = await until("the tray icon", () => {
    const rgba = grab(panel);
    return drawnRows(rgba, panel) > 0 && rgba;
  });
  grab(panel, "1-icon");
  check(drawnRows(first, panel) >= 11, "the tray shows the pet icon", `drawn rows ${drawnRows(first, panel)}`);
  const animated = await until("a second frame", () => digest(grab(panel)) !== digest(first) && true, 10000)
    .catch(() => false);
  grab(panel, "2-animated");
  check(animated, "the tray icon animates (two screenshots differ)");

  const proxy = await startCdpProxy(DEBUG_ADDRESS);
  const browser = await chromium.connectOverCDP(proxy.wsEndpoint, { timeout: 15000 });
  try {
    const pages = browser.contexts().flatMap((context) => context.pages());
    const settings = pages.find((page) => page.url().includes("window=settings"));
    const timerState = async () =>
      JSON.parse(await settings.evaluate(() => window.__TINDREL_IPC__.request("timer_get_state", "{}")));

    // "Open Timer" is the first item (the menu opens without a highlighted item, so Down picks it): it shows the
    // popover hanging from the top of the work area at the icon, as a click would.
    await chooseFromMenu(icon, ["Down", "Return"]);
    await until("the popover from the menu", () => popoverShown(), 15000).catch(() => false);
    const fromMenuId = visibleNamed("^Tindrel Timer$")[0];
    const fromMenu = fromMenuId ? geometry(fromMenuId) : null;
    check(fromMenu && fromMenu.y === WORK_AREA_TOP && fromMenu.x <= icon.x && icon.x <= fromMenu.x + fromMenu.width,
      "the menu's first item shows the popover at the icon, below the panel", JSON.stringify(fromMenu));
    await sleep(400); // past the grace after showing
    run("xdotool", ["windowfocus", panelId]);
    await until("the popover to hide", () => !popoverShown(), 5000).catch(() => false);

    // "Start" follows, past a separator.
    await chooseFromMenu(icon, ["Down", "Down", "Return"]);
    const started = await until("the timer to run", async () => {
      const state = await timerState();
      return state.phase === "focus" && state.isRunning && state;
    }, 5000).catch(() => null);
    check(started, "Start from the tray menu starts a focus phase");
    // The square icon carries the remaining minutes in large digits of the theme's accent (tomato).
    const accentPixels = () => {
      const rgba = grab(panel);
      let count = 0;
      for (let at = 0; at < rgba.length; at += 4)
        if (Math.abs(rgba[at] - 0xf2) + Math.abs(rgba[at + 1] - 0x56) + Math.abs(rgba[at + 2] - 0x39) <= 12) count += 1;
      return count;
    };
    const countdownPixels = await until("the countdown icon", () => accentPixels() >= 40 && accentPixels(), 5000)
      .catch(() => 0);
    grab(panel, "3-countdown");
    check(countdownPixels >= 40, "the tray icon carries the countdown after Start", `accent pixels ${countdownPixels}`);

    // A left click shows the popover under the pointer, hanging from the top of the work area.
    click(icon);
    await until("the popover", () => popoverShown(), 15000).catch(() => false);
    const shownAt = Date.now();
    const popoverId = visibleNamed("^Tindrel Timer$")[0];
    const placed = popoverId ? geometry(popoverId) : null;
    check(placed && placed.y === WORK_AREA_TOP && placed.x <= icon.x && icon.x <= placed.x + placed.width &&
      placed.width === 320 && placed.height === 365,
      "a left click shows the popover under the pointer, below the panel", JSON.stringify(placed));

    // Well inside the 2 s after opening, before the slower screenshot and page look-up below.
    await sleep(Math.max(0, 400 - (Date.now() - shownAt)));
    click(icon);
    await sleep(300); // a hide would have happened by now
    check(popoverShown(), "a second click soon after and near keeps it open");

    grab(panel, "4-popover");
    const popoverPage = await until("the popover page", async () => {
      const list = await (await fetch(`http://${DEBUG_ADDRESS}/json/list`)).json();
      return list.find((target) => target.url.includes("window=popover"));
    }, 10000).catch(() => null);
    check(popoverPage, "the popover loads its page");

    await sleep(Math.max(0, 2100 - (Date.now() - shownAt)));
    click(icon);
    const hidden = await until("the popover to hide", () => !popoverShown(), 5000).catch(() => false);
    check(hidden, "a click more than 2 s after it opened hides it");

    click(icon);
    await until("the popover again", () => popoverShown(), 5000).catch(() => false);
    await sleep(400); // past the grace after showing
    run("xdotool", ["windowfocus", panelId]);
    const lost = await until("the popover to hide", () => !popoverShown(), 5000).catch(() => false);
    check(lost, "losing focus hides the popover");

    // The main road: start a focus phase from the popover, watch the countdown move, skip it, and
    // open the activity window from the popover's footer.
    await settings.evaluate(() => window.__TINDREL_IPC__.request("timer_reset", "{}"));
    click(icon);
    await until("the popover again", () => popoverShown(), 5000).catch(() => false);
    const popover = await until("the popover's page in the debugger", () =>
      browser.contexts().flatMap((context) => context.pages()).find((page) => page.url().includes("window=popover")),
    10000).catch(() => null);
    check(popover, "the popover's page is reachable");
    if (popover) {
      // The web engine's Chromium is older than Playwright's own injected helpers expect, so the page is
      // read and clicked through plain DOM calls.
      const timerText = () => popover.evaluate(() => document.querySelector(".px-camp-timer")?.textContent ?? "");
      const press = (selector, text) => popover.evaluate(([css, label]) => {
        const buttons = [...document.querySelectorAll(css)];
        const button = label ? buttons.find((b) => b.textContent.trim() === label) : buttons[0];
        button?.click();
        return Boolean(button);
      }, [selector, text]);
      await until("the popover's timer", async () => (await timerText()) === "25:00", 10000).catch(() => false);
      await press(".px-camp-controls .px-btn-primary");
      const focus = await until("the focus phase", async () => {
        const state = await timerState();
        return state.phase === "focus" && state.isRunning && state;
      }, 5000).catch(() => null);
      check(focus, "the popover's primary button starts a focus phase");
      const moved = await until("the countdown to move", async () => {
        const text = await timerText();
        return text !== "25:00" && /^24:5\d$/.test(text) && text;
      }, 5000).catch(() => null);
      check(moved, "the popover's countdown moves", String(moved));
      grab(panel, "5-popover-running");
      await press(".px-camp-controls .px-btn", "SKIP");
      const skipped = await until("the skip", async () => {
        const state = await timerState();
        return state.phase === "shortBreak" && !state.isRunning && state;
      }, 5000).catch(() => null);
      check(skipped, "skip from the popover leaves a stopped short break");
      await press(".px-camp-footer .px-footer-link");
      const activityShown = await until("the activity window", () => visibleNamed("^Tindrel Activity$").length > 0,
        5000).catch(() => false);
      check(activityShown, "the popover's activity link opens the activity window");
      check(!popoverShown(), "opening the activity window hides the popover");
      grab(panel, "6-activity");
    }

    await chooseFromMenu(icon, ["Up", "Return"]); // "Quit" is the last item
  } finally {
    await browser.close().catch(() => {});
    proxy.close();
  }
}

await runChecks("tray", main);
