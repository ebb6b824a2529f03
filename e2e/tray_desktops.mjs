// The tray on one desktop of tray_desktops: a panel at the bottom, left or right edge (trayer's XEmbed
// tray), a StatusNotifierItem host (xfce4-panel, mate-panel), or no tray at all. It starts the timer from
// the tray's menu, keeps zoomed screenshots of the icon counting down, and checks that a left click hangs
// the popover from the panel's edge at the icon; without a tray, that the timer is an ordinary window
// until a tray appears and the icon docks there.
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { parseArgs } from "node:util";
import { check, runChecks, sleep, until } from "./support.mjs";
import { desktop } from "./tray_support.mjs";

const { values: options } = parseArgs({
  options: {
    display: { type: "string" },
    mode: { type: "string" },
    work: { type: "string" }, // x,y,width,height of the work area
    shots: { type: "string" },
    "tray-pid-file": { type: "string" },
    scale: { type: "string", default: "1" },
  },
});
const MODE = options.mode;
const SCALE = Number(options.scale);
const SHOTS = options.shots ?? "";
const [workX, workY, workWidth, workHeight] = options.work.split(",").map(Number);
const d = desktop(options.display);
// The accent of the default theme, in which the countdown is drawn.
const ACCENT = [0xf2, 0x56, 0x39];

// The panel grows with its icons: its geometry is read again whenever it is needed.
async function trayPanel() {
  const id = await until("the tray panel", () => d.visibleNamed("^panel$")[0], 15000);
  return () => d.geometry(id);
}

async function dockedIcon(panelNow) {
  await until("the tray icon", () => d.drawn(panelNow()) > 20, 15000).catch(() => false);
  const panel = panelNow();
  return { panel, icon: { x: panel.x + Math.floor(panel.width / 2), y: panel.y + Math.floor(panel.height / 2) } };
}

// Start from the tray's menu ("Start" comes after "Open Timer"; the menu opens without a highlighted item).
async function startFromMenu(icon) {
  d.click(icon, 3);
  await until("the tray menu", () => d.menuShown(), 5000);
  d.run("xdotool", ["key", "Down", "Down", "Return"]);
  await until("the tray menu to close", () => !d.menuShown(), 5000);
}

function placedAtEdge(popover, icon) {
  if (!popover) return false;
  const sized = popover.width === 320 * SCALE && popover.height === 365 * SCALE;
  const across = popover.x <= icon.x && icon.x <= popover.x + popover.width;
  const along = popover.y <= icon.y && icon.y <= popover.y + popover.height;
  const keptInside = popover.y >= workY && popover.y + popover.height <= workY + workHeight;
  switch (MODE) {
    case "bottom":
    case "xfce-bottom":
      return sized && across && popover.y + popover.height === workY + workHeight;
    case "left":
      return sized && popover.x === workX && keptInside && (along || popover.y === workY);
    case "right":
      return sized && popover.x + popover.width === workX + workWidth && keptInside &&
        (along || popover.y + popover.height === workY + workHeight);
    default:
      return sized && across && popover.y === workY;
  }
}

async function panelDesktop() {
  const { panel, icon } = await dockedIcon(await trayPanel());
  const NAME = SCALE === 1 ? MODE : `${MODE}-scale-${SCALE}`;
  d.shoot(SHOTS, `${NAME}-1-idle`, panel);
  check(d.drawn(panel) > 20, `${NAME}: the pet shows in the tray`);

  await startFromMenu(icon);
  // The countdown's digits, in the theme's accent, inside the square icon.
  const digits = await until("the countdown in the icon", () => {
    const count = d.countColour(panel, ACCENT);
    return count >= 40 && count;
  }, 8000).catch(() => 0);
  d.shoot(SHOTS, `${NAME}-2-counting`, panel);
  check(digits >= 40, `${NAME}: the icon shows the remaining minutes in large digits`, `accent pixels ${digits}`);

  d.click(icon);
  const popover = await until("the popover", () => d.popover(), 15000).catch(() => null);
  await sleep(1500); // the page paints
  d.shoot(SHOTS, `${NAME}-3-popover`);
  check(placedAtEdge(popover, icon), `${NAME}: a left click hangs the popover from the panel at the icon`,
    JSON.stringify({ popover, icon, work: options.work }));
}

async function noTrayDesktop() {
  const window = await until("the timer window", () => d.popover(), 20000).catch(() => null);
  check(window, "no tray: the timer shows as a window");
  if (!window) return;
  await sleep(3000); // the page paints
  d.shoot(SHOTS, "none-1-window");
  const state = d.wmState(window.id);
  check(!/SKIP_TASKBAR/.test(state) && !/_NET_WM_STATE_ABOVE/.test(state),
    "no tray: an ordinary window, in the taskbar and not kept on top", state);

  // A tray appears: the icon docks and the window becomes the popover again.
  const tray = spawn("trayer", ["--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
    "--SetDockType", "true"], { env: { ...process.env, DISPLAY: options.display }, stdio: "ignore", detached: true });
  writeFileSync(options["tray-pid-file"], String(tray.pid));
  tray.unref();
  const panelNow = await trayPanel();
  // No window manager runs here: the panel's strut is announced as the work area by hand.
  d.run("xprop", ["-root", "-f", "_NET_SUPPORTED", "32a", "-set", "_NET_SUPPORTED", "_NET_WORKAREA"]);
  d.run("xprop", ["-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0, 24, 1440, 876"]);
  const { panel, icon } = await dockedIcon(panelNow);
  const docked = d.drawn(panel) > 20;
  const hidden = await until("the window to hide", () => !d.popover(), 5000).catch(() => false);
  d.shoot(SHOTS, "none-2-docked", panel);
  check(docked, "no tray: the icon docks once a tray appears");
  check(hidden, "no tray: the window hides once the icon is in the tray");
  await sleep(300);
  d.click(icon);
  const popover = await until("the popover", () => d.popover(), 10000).catch(() => null);
  const popoverState = popover ? d.wmState(popover.id) : "";
  check(popover && popover.y === 24 && /SKIP_TASKBAR/.test(popoverState) && /_NET_WM_STATE_ABOVE/.test(popoverState),
    "no tray: a click on the docked icon opens the popover under the panel", JSON.stringify(popover));
}

// A top panel whose tray shows the program's StatusNotifierItem (found by the pet's red pixels): Xfce's systray,
// MATE's notification area.
const ITEM_PANELS = {
  xfce: "^xfce4-panel$",
  mate: "^Top Panel$",
};

async function itemPanelDesktop() {
  const panel = await until("the top panel", () => d.visibleNamed(ITEM_PANELS[MODE]).map(d.geometry)
    .find((g) => g.y === 0 && g.width === 1440), 20000);
  // No window manager runs here: the panel's strut is announced as the work area by hand, once it is up.
  d.run("xprop", ["-root", "-f", "_NET_SUPPORTED", "32a", "-set", "_NET_SUPPORTED", "_NET_WORKAREA"]);
  d.run("xprop", ["-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", options.work]);
  const redColumns = () => {
    const pixels = d.rgba(panel);
    const columns = [];
    for (let at = 0; at < pixels.length; at += 4)
      if (pixels[at] > 190 && pixels[at + 1] < 110 && pixels[at + 2] < 100) columns.push((at / 4) % panel.width);
    return columns.length > 20 && columns;
  };
  const columns = await until("the item in the panel's tray", redColumns, 20000).catch(() => null);
  if (!columns) d.shoot(SHOTS, `${MODE}-1-idle`, panel);
  check(columns, `${MODE}: the item docks in the panel's tray, its icon drawn`);
  if (!columns) return;
  const x = Math.round(columns.reduce((a, b) => a + b, 0) / columns.length);
  const iconArea = { x: x - 16, y: 0, width: 32, height: panel.height };
  const icon = { x, y: Math.floor(panel.height / 2) };
  d.shoot(SHOTS, `${MODE}-1-idle`, iconArea);

  d.click(icon, 3); // the panel draws the item's dbusmenu
  await sleep(1000);
  d.shoot(SHOTS, `${MODE}-2-menu`);
  d.run("xdotool", ["key", "Down", "Down", "Return"]); // "Start", after "Open Timer"
  const digits = await until("the countdown in the icon", () => {
    const count = d.countColour(iconArea, ACCENT);
    return count >= 20 && count;
  }, 8000).catch(() => 0);
  d.shoot(SHOTS, `${MODE}-3-counting`, iconArea);
  check(digits >= 20, `${MODE}: Start from the item's menu, and the icon shows the minutes`,
    `accent pixels ${digits}`);

  d.click(icon);
  const popover = await until("the popover", () => d.popover(), 15000).catch(() => null);
  await sleep(1500); // the page paints
  d.shoot(SHOTS, `${MODE}-4-popover`);
  check(placedAtEdge(popover, icon), `${MODE}: an activation of the item opens the popover under the panel at it`,
    JSON.stringify({ popover, icon }));
}

const scenarios = { none: noTrayDesktop, xfce: itemPanelDesktop, mate: itemPanelDesktop };
await runChecks(`tray (${MODE})`, scenarios[MODE] ?? panelDesktop);
