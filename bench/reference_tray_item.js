#!/usr/bin/env gjs
// A bare StatusNotifierItem for comparing what a host pays for an icon that changes: the fewest messages a change
// can take. It writes FRAMES flat-coloured frames into an icon theme folder of its own at start, offers them by
// name (IconThemePath + IconName, no pixels), registers with org.kde.StatusNotifierWatcher and then names the next
// frame and emits NewIcon RATE times a second; with a LABEL_RATE, its XAyatanaLabel (a clock, "mm:ss") changes as
// often with an XAyatanaNewLabel signal, sent with the icon change that follows (see below). Its menu is an empty
// com.canonical.dbusmenu root. Nothing else changes.
// Usage: gjs bench/reference_tray_item.js --theme-path <folder> [--frames N] [--rate R] [--label-rate L]
//   --frames      distinct frames it cycles through (default 8, at least 2)
//   --rate        NewIcon signals per second (default 2; 0 keeps the first frame)
//   --label-rate  label changes per second (default 0: no label)
// It ends on SIGTERM or SIGINT, and when the folder cannot be written or the bus refuses its name.
imports.gi.versions.GdkPixbuf = '2.0';
const { Gio, GLib, GdkPixbuf } = imports.gi;
const System = imports.system;

const ITEM_PATH = '/StatusNotifierItem';
const MENU_PATH = '/MenuBar';
const LABEL_GUIDE = '00:00';
// The sizes the program offers as theme folders; the frame at the folder's top is for lookups without a theme.
const THEME_SIZES = [16, 22, 24, 32, 48];
const UNTHEMED_SIZE = 32;

const ITEM_XML = `<node><interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <property name="IconAccessibleDesc" type="s" access="read"/>
  <property name="AttentionAccessibleDesc" type="s" access="read"/>
  <property name="XAyatanaLabel" type="s" access="read"/>
  <property name="XAyatanaLabelGuide" type="s" access="read"/>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewIcon"/>
  <signal name="NewToolTip"/>
  <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
</interface></node>`;

const MENU_XML = `<node><interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
    <arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/>
    <arg name="propertyNames" type="as" direction="in"/>
    <arg name="revision" type="u" direction="out"/><arg name="layout" type="(ia{sv}av)" direction="out"/>
  </method>
  <method name="GetGroupProperties">
    <arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/>
    <arg name="properties" type="a(ia{sv})" direction="out"/>
  </method>
  <method name="Event">
    <arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/>
    <arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/>
  </method>
  <method name="AboutToShow"><arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/></method>
  <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
</interface></node>`;

function fail(message) {
    printerr(`reference_tray_item: ${message}`);
    System.exit(1);
}

function parseArguments(args) {
    const options = { themePath: '', frames: 8, rate: 2, labelRate: 0 };
    const numbers = { '--frames': 'frames', '--rate': 'rate', '--label-rate': 'labelRate' };
    for (let i = 0; i < args.length; i += 2) {
        const [name, value] = [args[i], args[i + 1]];
        if (value === undefined)
            fail(`${name} needs a value`);
        if (name === '--theme-path') {
            options.themePath = value;
        } else if (name in numbers) {
            const number = Number(value);
            if (!Number.isFinite(number) || number < 0 || number > 1000)
                fail(`${name} wants a number from 0 to 1000, not "${value}"`);
            options[numbers[name]] = number;
        } else {
            fail(`unknown option "${name}"`);
        }
    }
    if (!options.themePath)
        fail('--theme-path <folder> is needed');
    options.frames = Math.max(2, Math.round(options.frames));
    return options;
}

// Frame i in every size: a square of its own colour with a darker border, as small as a pet's frame.
function writeFrames(folder, frames) {
    const names = [];
    for (let i = 0; i < frames; ++i) {
        const name = `reference-frame-${i}`;
        const hue = (i * 360) / frames;
        const [r, g, b] = [0, 120, 240].map(shift => Math.round(127 + 120 * Math.cos(((hue + shift) * Math.PI) / 180)));
        const draw = size => {
            const pixbuf = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, true, 8, size, size);
            pixbuf.fill((((r >> 1) << 24) | ((g >> 1) << 16) | ((b >> 1) << 8) | 0xff) >>> 0);
            const inner = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, true, 8, size - 4, size - 4);
            inner.fill(((r << 24) | (g << 16) | (b << 8) | 0xff) >>> 0);
            inner.copy_area(0, 0, size - 4, size - 4, pixbuf, 2, 2);
            return pixbuf;
        };
        for (const size of THEME_SIZES) {
            const dir = GLib.build_filenamev([folder, 'hicolor', `${size}x${size}`, 'apps']);
            if (GLib.mkdir_with_parents(dir, 0o700) !== 0)
                fail(`cannot make ${dir}`);
            draw(size).savev(GLib.build_filenamev([dir, `${name}.png`]), 'png', [], []);
        }
        draw(UNTHEMED_SIZE).savev(GLib.build_filenamev([folder, `${name}.png`]), 'png', [], []);
        names.push(name);
    }
    return names;
}

const options = parseArguments(ARGV);
let names;
try {
    names = writeFrames(options.themePath, options.frames);
} catch (e) {
    fail(`cannot write the frames into ${options.themePath}: ${e.message}`);
}

let frame = 0;
let label = '';
const started = GLib.get_monotonic_time();

const item = {
    get Category() { return 'ApplicationStatus'; },
    get Id() { return 'reference-tray-item'; },
    get Title() { return 'Reference tray item'; },
    get Status() { return 'Active'; },
    get WindowId() { return 0; },
    get IconName() { return names[frame]; },
    get IconThemePath() { return options.themePath; },
    get IconPixmap() { return []; },
    get ToolTip() { return ['', [], 'Reference tray item', '']; },
    get ItemIsMenu() { return false; },
    get Menu() { return MENU_PATH; },
    get IconAccessibleDesc() { return 'Reference tray item'; },
    get AttentionAccessibleDesc() { return 'Reference tray item'; },
    get XAyatanaLabel() { return label; },
    get XAyatanaLabelGuide() { return LABEL_GUIDE; },
    Activate() {},
    SecondaryActivate() {},
    ContextMenu() {},
    Scroll() {},
};
const menu = {
    get Version() { return 3; },
    get TextDirection() { return 'ltr'; },
    get Status() { return 'normal'; },
    get IconThemePath() { return []; },
    GetLayout() { return [1, [0, { 'children-display': new GLib.Variant('s', 'submenu') }, []]]; },
    GetGroupProperties() { return []; },
    Event() {},
    AboutToShow() { return false; },
};

const bus = Gio.DBus.session;
const exportedItem = Gio.DBusExportedObject.wrapJSObject(ITEM_XML, item);
const exportedMenu = Gio.DBusExportedObject.wrapJSObject(MENU_XML, menu);
exportedItem.export(bus, ITEM_PATH);
exportedMenu.export(bus, MENU_PATH);

const loop = new GLib.MainLoop(null, false);
const pid = new Gio.Credentials().get_unix_pid();
const service = `org.kde.StatusNotifierItem-${pid}-1`;
let exitStatus = 0;

function register() {
    bus.call('org.kde.StatusNotifierWatcher', '/StatusNotifierWatcher', 'org.kde.StatusNotifierWatcher',
        'RegisterStatusNotifierItem', new GLib.Variant('(s)', [service]), null, Gio.DBusCallFlags.NONE, -1, null,
        (connection, result) => {
            try {
                connection.call_finish(result);
            } catch (e) {
                printerr(`reference_tray_item: the watcher refused the item: ${e.message}`);
            }
        });
}

Gio.bus_own_name_on_connection(bus, service, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, register, () => {
    printerr(`reference_tray_item: the bus name ${service} could not be taken`);
    exitStatus = 1;
    loop.quit();
});
// A watcher that starts (again) after the item is told about it again.
Gio.bus_watch_name_on_connection(bus, 'org.kde.StatusNotifierWatcher', Gio.BusNameWatcherFlags.NONE,
    () => register(), null);

// The label counts its changes as a clock would ("mm:ss" at one a second); a signal only when its text changed.
function updateLabel() {
    const count = Math.floor(((GLib.get_monotonic_time() - started) / 1e6) * options.labelRate);
    const text = `${String(Math.floor(count / 60) % 100).padStart(2, '0')}:${String(count % 60).padStart(2, '0')}`;
    if (text === label)
        return;
    label = text;
    exportedItem.emit_signal('XAyatanaNewLabel', new GLib.Variant('(ss)', [label, LABEL_GUIDE]));
}
if (options.labelRate > 0)
    updateLabel();
// With both, a label change goes out with the next icon change, as a program that draws both in one frame sends
// them, so that the host redraws once for both; the label alone has a timer of its own.
if (options.rate > 0) {
    GLib.timeout_add(GLib.PRIORITY_DEFAULT, Math.max(1, Math.round(1000 / options.rate)), () => {
        frame = (frame + 1) % names.length;
        exportedItem.emit_signal('NewIcon', null);
        if (options.labelRate > 0)
            updateLabel();
        return GLib.SOURCE_CONTINUE;
    });
} else if (options.labelRate > 0) {
    GLib.timeout_add(GLib.PRIORITY_DEFAULT, Math.max(1, Math.round(1000 / options.labelRate)), () => {
        updateLabel();
        return GLib.SOURCE_CONTINUE;
    });
}

for (const signal of [15, 2]) {
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal, () => {
        loop.quit();
        return GLib.SOURCE_REMOVE;
    });
}
loop.run();
// The objects stay exported to the end: the item leaves the bus all at once, with its connection, so the host never
// finds its name without its objects.
System.exit(exitStatus);
