import type { NativeIpc } from "../lib/bridge";

type Answer = unknown | ((args: Record<string, unknown>) => unknown);

interface Pending {
  resolve(text: string): void;
  reject(error: unknown): void;
}

/**
 * A transport for page tests: answers operations from a table (a value, or a function of the arguments that may
 * throw a text to reject), records every call, and delivers events to the page.
 */
export class FakeIpc implements NativeIpc {
  readonly calls: { operation: string; args: Record<string, unknown> }[] = [];
  private readonly answers = new Map<string, Answer>();
  private readonly held = new Map<string, Pending[]>();
  private readonly holding = new Set<string>();
  private readonly subscribers: ((event: string, payloadJson: string) => void)[] = [];

  constructor(readonly label = "settings") {}

  answer(operation: string, answer: (args: Record<string, unknown>) => unknown): this;
  answer(operation: string, answer: unknown): this;
  answer(operation: string, answer: Answer): this {
    this.answers.set(operation, answer);
    return this;
  }

  /** From now on calls of this operation wait until `release` settles them one by one. */
  hold(operation: string): this {
    this.holding.add(operation);
    return this;
  }

  /** Settles the oldest held call of the operation. */
  release(operation: string, outcome: { ok: unknown } | { error: string }): void {
    const pending = this.held.get(operation)?.shift();
    if (!pending) throw new Error(`no held call of ${operation}`);
    if ("ok" in outcome) pending.resolve(JSON.stringify(outcome.ok));
    else pending.reject(outcome.error);
  }

  heldCount(operation: string): number {
    return this.held.get(operation)?.length ?? 0;
  }

  callsOf(operation: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.operation === operation).map((c) => c.args);
  }

  request(operation: string, argsJson: string): Promise<string> {
    const args = JSON.parse(argsJson) as Record<string, unknown>;
    this.calls.push({ operation, args });
    if (this.holding.has(operation)) {
      return new Promise((resolve, reject) => {
        const queue = this.held.get(operation) ?? [];
        queue.push({ resolve, reject });
        this.held.set(operation, queue);
      });
    }
    if (!this.answers.has(operation)) return Promise.reject(`Command ${operation} not found`);
    const answer = this.answers.get(operation);
    try {
      const value = typeof answer === "function" ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
      return Promise.resolve(JSON.stringify(value ?? null));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  subscribe(handler: (event: string, payloadJson: string) => void): void {
    this.subscribers.push(handler);
  }

  emit(event: string, payload: unknown): void {
    for (const handler of this.subscribers) handler(event, JSON.stringify(payload));
  }
}
