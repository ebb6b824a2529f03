// X helpers of the tray desktop tests: windows by name, their geometry and state, the tray's pixels.
import { mkdirSync } from "node:fs";
import path from "node:path";
import { runOn, x11On } from "./support.mjs";

export function desktop(display) {
  const run = (tool, args, encoding) => runOn(display, tool, args, encoding);
  const x11 = (tool, args) => x11On(display, tool, args);

  const geometry = (id) => {
    const shell = Object.fromEntries(
      x11("xdotool", ["getwindowgeometry", "--shell", id]).split("\n").map((line) => line.split("=")),
    );
    return { x: Number(shell.X), y: Number(shell.Y), width: Number(shell.WIDTH), height: Number(shell.HEIGHT) };
  };
  const visibleNamed = (pattern) =>
    x11("xdotool", ["search", "--onlyvisible", "--name", pattern]).split("\n").filter(Boolean);
  const popover = () => {
    const id = visibleNamed("^Tindrel Timer$")[0];
    return id ? { id, ...geometry(id) } : null;
  };
  // The tray menu: a shown top-level window named after the product, larger than Qt's 1 x 1 helper.
  const menuShown = () => x11("xwininfo", ["-root", "-tree"]).split("\n")
    .map((line) => line.match(/^     (0x[0-9a-f]+) "Tindrel": \(.*\)\s+(\d+)x(\d+)/))
    .filter((match) => match && Number(match[2]) > 1 && Number(match[3]) > 1)
    .some(([, id]) => /IsViewable/.test(x11("xwininfo", ["-id", id])));
  const rgba = (area) => run("import",
    ["-window", "root", "-crop", `${area.width}x${area.height}+${area.x}+${area.y}`, "-depth", "8", "rgba:-"],
    "buffer");
  // Pixels within a small distance of the colour [r, g, b].
  const countColour = (area, colour) => {
    const pixels = rgba(area);
    let count = 0;
    for (let at = 0; at < pixels.length; at += 4) {
      const distance = Math.abs(pixels[at] - colour[0]) + Math.abs(pixels[at + 1] - colour[1]) +
        Math.abs(pixels[at + 2] - colour[2]);
      if (distance <= 12) count += 1;
    }
    return count;
  };
  // Pixels that differ from the area's corner pixel: what the icon draws on the panel.
  const drawn = (area) => {
    const pixels = rgba(area);
    let count = 0;
    for (let at = 0; at < pixels.length; at += 4) {
      const distance = Math.abs(pixels[at] - pixels[0]) + Math.abs(pixels[at + 1] - pixels[1]) +
        Math.abs(pixels[at + 2] - pixels[2]);
      if (distance > 48) count += 1;
    }
    return count;
  };
  // A screenshot of the whole screen, and the area enlarged ten times to look at the icon's pixels.
  const shoot = (shots, name, area) => {
    if (!shots) return;
    mkdirSync(shots, { recursive: true });
    run("import", ["-window", "root", path.join(shots, `${name}-screen.png`)]);
    if (area) {
      const crop = `${area.width}x${area.height}+${area.x}+${area.y}`;
      run("convert", ["x:root", "-crop", crop, "+repage", "-scale", "1000%", path.join(shots, `${name}-zoom.png`)]);
    }
  };
  const click = (point, button = 1) =>
    run("xdotool", ["mousemove", String(point.x), String(point.y), "click", String(button)]);
  const wmState = (id) => x11("xprop", ["-id", id, "_NET_WM_STATE"]);
  return { run, x11, rgba, geometry, visibleNamed, popover, menuShown, countColour, drawn, shoot, click, wmState };
}
