/** Repeatable choices, from $SEED and a name. */
export class Random {
  constructor(name) {
    this.state = [...`${process.env.SEED}${name}`].reduce((sum, c) => (sum * 31 + c.codePointAt(0)) >>> 0, 7);
  }

  below(limit) {
    this.state = (Math.imul(this.state, 1664525) + 1013904223) >>> 0;
    return Math.floor((this.state / 2 ** 32) * limit);
  }

  pick(choices) {
    return choices[this.below(choices.length)];
  }

  /** From rows of [weight, value]. */
  weighted(rows) {
    let left = this.below(rows.reduce((sum, [weight]) => sum + weight, 0));
    return rows.find(([weight]) => (left -= weight) < 0)[1];
  }
}
