import { afterEach } from 'vitest';
import { cleanup } from '@testing-library/react';
import { setInvokeImplementation } from '../shell/core.js';

afterEach(() => {
  cleanup();
  setInvokeImplementation(null);
});
