// @vitest-environment node
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { errorMessage, redactText } from './redact.js';

// The native helper is checked against the same table.
const { cases } = JSON.parse(
  readFileSync(join(import.meta.dirname, '../../../tests/fixtures/redaction_cases.json'), 'utf8'),
);

describe('redactText', () => {
  it.each(cases.map((c) => [c.form, c.input, c.expected]))('%s: %j', (form, input, expected) => {
    expect(redactText(input)).toBe(expected);
  });

  it('masks the message of a thrown error and of a missing one', () => {
    expect(errorMessage(new Error('GET http://tv.example:8080/alice/s3cret/5.ts failed'))).toBe(
      'GET http://tv.example:8080/***/***/5.ts failed',
    );
    expect(errorMessage(undefined)).toBe('');
  });
});
