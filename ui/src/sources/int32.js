// Providers send numbers as numbers or as text ("3"); the library's writer
// takes a 32-bit integer or nothing.

/** The 32-bit integer a number or a text of digits holds, else null. */
export function readInt32(value) {
  if (typeof value === 'string' && !/^[+-]?[0-9]+$/.test(value)) return null;
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  const number = Number(value);
  return Number.isInteger(number) && number >= -2147483648 && number <= 2147483647 ? number : null;
}
