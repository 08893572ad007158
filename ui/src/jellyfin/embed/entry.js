// The bundle's entry: runs once in the page it is injected into.
import { start } from './main.js';

start(window);
