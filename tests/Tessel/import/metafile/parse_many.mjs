// Runs the readers' parse.mjs on each file in one Node process (starting
// Node is the slow part): each file's lines follow "### file <path>" and end
// with "### ok" or "### failed". Copied beside parse.mjs before use.
// usage: node parse_many.mjs a.swf b.swf ...
const exit = process.exit;
for (const [index, file] of process.argv.slice(2).entries()) {
  process.stdout.write(`### file ${file}\n`);
  let failed = false;
  process.exit = () => { failed = true; };
  process.argv[2] = file;
  await import(`./parse.mjs?run=${index}`);
  process.exit = exit;
  process.stdout.write(failed ? "### failed\n" : "### ok\n");
}
