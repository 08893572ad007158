/** Ascending by one field, compared with < and >; ties keep their order. */
export function ascendingBy(field) {
  return (a, b) => {
    if (a[field] < b[field]) return -1;
    if (a[field] > b[field]) return 1;
    return 0;
  };
}

/** Rows a fetcher answers, worked on in memory. */
export class SqliteCollection {
  constructor(table, fetcher) {
    this.table = table;
    this.fetcher = fetcher;
    this._limit = null;
    this._offset = null;
    this._reverse = false;
    this._sorter = null;
  }

  async execute() {
    let rows = [...(await this.fetcher())];
    if (this._sorter) rows.sort(this._sorter);
    if (this._reverse) rows.reverse();
    if (this._offset) rows = rows.slice(this._offset);
    if (this._limit !== null && this._limit !== undefined) rows = rows.slice(0, this._limit);
    return rows;
  }

  toArray() {
    return this.execute();
  }

  async count() {
    return (await this.execute()).length;
  }

  async first() {
    this._limit = 1;
    return (await this.execute())[0];
  }

  limit(n) {
    this._limit = n;
    return this;
  }

  offset(n) {
    this._offset = n;
    return this;
  }

  reverse() {
    this._reverse = !this._reverse;
    return this;
  }

  /** Sorts ascending by the field and answers the rows. */
  sortBy(field) {
    this._sorter = ascendingBy(field);
    return this.execute();
  }

  async delete() {
    const rows = await this.execute();
    return this.table.bulkDelete(rows.map((row) => row[this.table.primaryKey]));
  }
}
