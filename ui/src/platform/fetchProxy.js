import { fetch as shellFetch } from '../shell/http.js';

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

/** HTTP through the shell for code that wants plain answers instead of exceptions. */
export const fetchProxy = {
  async fetch(url, init = {}) {
    try {
      const response = await shellFetch(url, init);
      const text = await response.text();
      return {
        success: true,
        data: {
          ok: response.ok,
          status: response.status,
          statusText: response.statusText,
          headers: response.headers,
          text,
          json: () => JSON.parse(text),
        },
      };
    } catch (error) {
      return { success: false, error: errorText(error) };
    }
  },

  async fetchBinary(url, init = {}) {
    try {
      const response = await shellFetch(url, init);
      if (!response.ok) return { success: false, error: `HTTP ${response.status}` };
      return { success: true, data: new Uint8Array(await response.arrayBuffer()) };
    } catch (error) {
      return { success: false, error: errorText(error) };
    }
  },
};
