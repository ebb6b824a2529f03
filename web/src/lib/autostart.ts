// Launch at login (an XDG autostart entry on Linux).
import { frameworkRequest } from "./core";

export async function isEnabled(): Promise<boolean> {
  return (await frameworkRequest<unknown>("autostart-is-enabled")) === true;
}

export async function enable(): Promise<void> {
  await frameworkRequest<null>("autostart-enable");
}

export async function disable(): Promise<void> {
  await frameworkRequest<null>("autostart-disable");
}
