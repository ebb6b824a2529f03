// Drives the desktop pet of the running program: saves the display mode through the settings page's
// bridge, clicks the pet and its quick-action bubble with xdotool, and lays the lawn along an edge.
// Finds the native panels on the X server by their sizes and saves screenshots for a look.
import { mkdirSync } from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";
import { startCdpProxy } from "./cdp_proxy.mjs";
import { check, chromium, rootChildren, runChecks, sleep, until, x11On } from "./support.mjs";


const { values: options } = parseArgs({
  options: {
    port: { type: "string" },
    display: { type: "string" },
    shots: { type: "string" },
    "work-top": { type: "string" },
  },
});
const DEBUG_ADDRESS = `127.0.0.1:${options.port}`;
const DISPLAY = options.display;
const SHOTS = options.shots ?? path.join(process.cwd(), "e2e-shots");
// The virtual screen of e2e/run: 1440 x 900 with a tray panel along the top, which the work area leaves out.
const SCREEN = { width: 1440, height: 900 };
const WORK_TOP = Number(options["work-top"] ?? 0);
const WORK = { top: WORK_TOP, height: SCREEN.height - WORK_TOP };

const x11 = (tool, args) => x11On(DISPLAY, tool, args);

// The program's windows on screen with their top-left corners and sizes, in X's top-down pixels.
function shownWindows() {
  const ids = x11("xdotool", ["search", "--onlyvisible", "--class", "^tindrel$"]).split("\n").filter(Boolean);
  return ids.map((id) => {
    const shell = Object.fromEntries(
      x11("xdotool", ["getwindowgeometry", "--shell", id]).split("\n").map((line) => line.split("=")),
    );
    return { id, x: Number(shell.X), y: Number(shell.Y), width: Number(shell.WIDTH), height: Number(shell.HEIGHT) };
  });
}

function geometry(id) {
  const shell = Object.fromEntries(
    x11("xdotool", ["getwindowgeometry", "--shell", id]).split("\n").map((line) => line.split("=")),
  );
  return { id, x: Number(shell.X), y: Number(shell.Y), width: Number(shell.WIDTH), height: Number(shell.HEIGHT) };
}

// The tray menu: a shown top-level window named after the product (only in _NET_WM_NAME, where xdotool does not
// look) that is larger than Qt's 1 x 1 helper window.
function trayMenu() {
  const found = x11("xwininfo", ["-root", "-children"]).split("\n")
    .map((line) => line.match(/^\s+(0x[0-9a-f]+) "Tindrel": \(.*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/))
    .filter((match) => match && Number(match[2]) > 1 && Number(match[3]) > 1)
    .find(([, id]) => /IsViewable/.test(x11("xwininfo", ["-id", id])));
  return found && { id: Number(found[1]), width: Number(found[2]), height: Number(found[3]), x: Number(found[4]),
    y: Number(found[5]) };
}

const sized = (width, height) => shownWindows().filter((w) => w.width === width && w.height === height);
const describe = (windows) => windows.map((w) => `${w.width}x${w.height}+${w.x}+${w.y}`).join(", ") || "none";

function screenshot(name) {
  const file = path.join(SHOTS, name);
  x11("import", ["-window", "root", file]);
  console.log(`     screenshot ${file}`);
}

function click(x, y, button = 1) {
  x11("xdotool", ["mousemove", String(Math.round(x)), String(Math.round(y)), "click", String(button)]);
}

async function main() {
  mkdirSync(SHOTS, { recursive: true });
  // A compositing manager shows the panels' transparent pixels as transparent in the screenshots.
  let compositor = null;
  try {
    const { spawn } = await import("node:child_process");
    compositor = spawn("xcompmgr", [], { env: { ...process.env, DISPLAY }, stdio: "ignore" });
    compositor.on("error", () => {});
  } catch {
    compositor = null;
  }

  const proxy = await startCdpProxy(DEBUG_ADDRESS);
  const browser = await chromium.connectOverCDP(proxy.wsEndpoint, { timeout: 15000 });
  try {
    const pages = browser.contexts().flatMap((context) => context.pages());
    let settings = null;
    for (const page of pages) {
      const label = await page.evaluate(() => window.__TINDREL_IPC__?.label).catch(() => null);
      if (label === "settings") settings = page;
    }
    if (!settings) throw new Error("the settings page is not there");

    const invoke = (name, args = {}) =>
      settings.evaluate(
        ([n, a]) => window.__TINDREL_IPC__.request(n, a).then((v) => JSON.parse(v)),
        [name, JSON.stringify(args)],
      );
    const save = async (changes) => {
      const current = await invoke("settings_get");
      return invoke("settings_save", { settings: { ...current, ...changes } });
    };

    // Desktop mode: the pet 12 points from the right edge of the work area and 96 below its top.
    const saved = await save({ displayMode: "desktop", petFollowMouse: false });
    check(saved.displayMode === "desktop", "settings_save answers the desktop mode", JSON.stringify(saved));
    const pets = await until("the desktop pet", () => {
      const found = sized(120, 120);
      return found.length > 0 && found;
    }).catch(() => []);
    check(pets.length === 1 && pets[0].x === SCREEN.width - 132 && pets[0].y === WORK.top + 96,
      "the desktop pet stands 12 points from the work area's right edge, 96 below its top", describe(pets));
    await sleep(300);
    screenshot("desktop_pet.png");

    // The tray menu opened from the XEmbed icon right above the pet stands above it, however many frames the pet
    // draws meanwhile: a menu (override-redirect) is never covered by the pets.
    const trayPanel = x11("xdotool", ["search", "--onlyvisible", "--name", "^panel$"]).split("\n")[0];
    if (trayPanel) {
      const tray = geometry(trayPanel);
      click(tray.x + Math.floor(tray.width / 2), tray.y + Math.floor(tray.height / 2), 3);
      const menu = await until("the tray menu", () => trayMenu(), 5000).catch(() => null);
      await sleep(1500);
      const order = rootChildren(DISPLAY);
      const petAt = pets[0] ? order.indexOf(Number(pets[0].id)) : -1;
      const menuAt = menu ? order.indexOf(menu.id) : -1;
      check(menu && petAt >= 0 && menuAt > petAt, "the tray menu stands above the desktop pet after a second and a half",
        `menu ${menu ? describe([menu]) : "not shown"}, stacking index menu ${menuAt}, pet ${petAt}`);
      const overlap = menu && pets[0] && menu.x < pets[0].x + 120 && pets[0].x < menu.x + menu.width &&
        menu.y < pets[0].y + 120 && pets[0].y < menu.y + menu.height;
      check(overlap, "the menu opens over the pet's place, so the check means something", describe(menu ? [menu] : []));
      screenshot("desktop_pet_tray_menu.png");
      x11("xdotool", ["key", "Escape"]);
      await until("the tray menu to close", () => !trayMenu(), 5000).catch(() => false);
    } else {
      check(false, "the tray panel is there");
    }

    // The popover opened from the tray icon right above the pet stands above the pet, however many frames the pet
    // draws meanwhile.
    if (trayPanel) {
      const tray = geometry(trayPanel);
      click(tray.x + Math.floor(tray.width / 2), tray.y + Math.floor(tray.height / 2));
      const popoverId = await until("the popover",
        () => x11("xdotool", ["search", "--onlyvisible", "--name", "^Tindrel Timer$"]).split("\n")[0], 5000)
        .catch(() => "");
      await sleep(1500);
      const order = rootChildren(DISPLAY);
      const petAt = pets[0] ? order.indexOf(Number(pets[0].id)) : -1;
      const popoverAt = popoverId ? order.indexOf(Number(popoverId)) : -1;
      check(popoverId && petAt >= 0 && popoverAt > petAt,
        "the popover stands above the desktop pet after a second and a half",
        `stacking index popover ${popoverAt}, pet ${petAt}`);
      const popover = popoverId ? geometry(popoverId) : null;
      const overlap = popover && pets[0] && popover.x < pets[0].x + 120 && pets[0].x < popover.x + popover.width &&
        popover.y < pets[0].y + 120 && pets[0].y < popover.y + popover.height;
      check(overlap, "the popover opens over the pet's place, so the check means something",
        describe(popover ? [popover] : []));
      screenshot("desktop_pet_popover.png");
      x11("xdotool", ["key", "Escape"]);
      await until("the popover to close",
        () => !x11("xdotool", ["search", "--onlyvisible", "--name", "^Tindrel Timer$"]), 5000).catch(() => false);
    }

    // A click on the pet opens the bubble; its button starts the focus phase.
    const pet = pets[0] ?? { x: SCREEN.width - 132, y: WORK.top + 96 };
    const before = await invoke("timer_get_state");
    check(before.phase === "idle" && !before.isRunning, "the timer is idle before the click", JSON.stringify(before));
    click(pet.x + 60, pet.y + 84);
    const bubbles = await until("the quick-action bubble", () => {
      const found = sized(190, 64);
      return found.length > 0 && found;
    }, 2500).catch(() => []);
    check(bubbles.length === 1 && bubbles[0].y + 64 <= pet.y, "a click opens the bubble above the pet",
      describe(bubbles));
    screenshot("desktop_bubble.png");
    // The bubble closes itself 3 s after it opened; on a busy machine the screenshot can outlast it, and then a
    // second click on the pet opens it again for the press.
    let bubble = bubbles[0];
    if (bubble && sized(190, 64).length === 0) {
      click(pet.x + 60, pet.y + 84);
      bubble = (await until("the quick-action bubble again", () => sized(190, 64)[0], 2500).catch(() => null)) ?? bubble;
    }
    if (bubble) click(bubble.x + 120, bubble.y + 28);
    const running = await until("the timer to run", async () => {
      const state = await invoke("timer_get_state");
      return state.isRunning && state;
    }, 3000).catch(() => null);
    check(running && running.phase === "focus", "pressing the bubble starts the focus phase", JSON.stringify(running));
    const closed = await until("the bubble to close", () => sized(190, 64).length === 0, 2000).catch(() => false);
    check(closed, "the bubble closes after its action");
    await sleep(300);
    screenshot("desktop_running.png");

    // Lawn mode along the left edge: the strip runs the work area's whole height, the desktop pet is gone.
    const lawn = await save({ displayMode: "lawn", lawnPosition: "left" });
    check(lawn.displayMode === "lawn" && lawn.lawnPosition === "left", "settings_save answers the lawn mode");
    const strips = await until("the lawn strip", () => {
      const found = sized(16, WORK.height);
      return found.length > 0 && found;
    }).catch(() => []);
    check(strips.length === 1 && strips[0].x === 0 && strips[0].y === WORK.top, "the lawn strip lies along the left edge",
      describe(strips));
    const lawnPets = sized(120, 120);
    check(lawnPets.length === 1 && lawnPets[0].x < 120, "only the lawn pet stands on the lawn", describe(lawnPets));
    await sleep(300);
    screenshot("lawn_left.png");

    const bottom = await save({ lawnPosition: "bottom" });
    check(bottom.lawnPosition === "bottom", "the lawn edge can change");
    const bottomStrip = await until("the strip at the bottom", () => {
      const found = sized(SCREEN.width, 16);
      return found.length > 0 && found;
    }).catch(() => []);
    check(bottomStrip.length === 1 && bottomStrip[0].y === SCREEN.height - 16, "the strip moves to the bottom edge",
      describe(bottomStrip));
    await sleep(300);
    screenshot("lawn_bottom.png");

    await save({ displayMode: "menuBar" });
    const none = await until("every panel to go", () =>
      sized(120, 120).length === 0 && sized(SCREEN.width, 16).length === 0, 3000).catch(() => false);
    check(none, "the menu-bar mode leaves no panel on screen", describe(shownWindows()));
    // Leave the timer idle for the tests that follow.
    await invoke("timer_reset");
  } finally {
    await browser.close().catch(() => {});
    proxy.close();
    if (compositor) compositor.kill();
  }
}

await runChecks("desktop pet", main);
