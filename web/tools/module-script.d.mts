export function buildModuleScript(entry: string, globalName: string): Promise<string>;
