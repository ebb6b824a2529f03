export function AppRoot() {
  const kind = new URLSearchParams(window.location.search).get("window") ?? "popover";
  return <main data-window={kind}>Tindrel</main>;
}
