// A handle to something the framework keeps for this page (a checked update). Closing it forgets it here;
// the native side drops the object itself when a newer one replaces it.
export class Resource {
  #closed = false;

  constructor(readonly rid: number | null) {}

  get closed(): boolean {
    return this.#closed;
  }

  /** Idempotent: closing a closed handle does nothing. */
  async close(): Promise<void> {
    this.#closed = true;
  }
}
