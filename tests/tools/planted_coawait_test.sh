#!/usr/bin/env bash
# The co_await check must refuse each form GCC 12 destroys twice (a lambda
# with captures, a braced list, a temporary future) in a statement that
# awaits, and must pass the forms that are safe: the same values built in
# their own statements, capture-less lambdas, lambdas whose own body awaits,
# braces of the blocks around. Plants both in a scratch file.
set -euo pipefail
check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat > "$scratch/planted.cpp" <<'CPP'
QCoro::Task<void> planted(ProxyState state, Json config) {
    co_await enqueue([this, state]() { return runApply(state); });       // 2: lambda
    co_return co_await runInWorker(
        [config] { return build(config); });                             // 4: lambda
    const int n = 1 + co_await run(Options{.name = name()});             // 5: braced
    co_await send(request, {first, second});                             // 6: braced
    co_await Settle{node.get()};                                         // 7: braced
    auto r = co_await QtConcurrent::run(work);                           // 8: future
    if (co_await check([&] { return ok; })) {                            // 9: lambda
        co_await wait(x);
    }
}
QCoro::Task<void> safe(ProxyState state) {
    auto apply = [this, state]() { return runApply(state); };
    co_await enqueue(apply);
    co_await runInWorker([] { return 1; });
    const QList<int> values{1, 2};
    co_await send(values, QString("x"), make(1'000), u' ', "{[&]}");
    auto body = [state]() -> QCoro::Task<void> { co_await send(Options{}); }; // 19: braced
    if (ready) {
        co_await wait(x);
    } else {
        co_await wait(y);
    }
    switch (kind) {
    case Kind::a: {
        publish({Phase::closed, nullptr});
        break;
    }
    case Kind::b:
        co_await stop(items[0](1), table[i], [[maybe_unused]] n);
    }
    // co_await f([x] {});
    auto future = QtConcurrent::run(work);
    co_await future;
}
CPP
if output=$("$check" "$scratch/planted.cpp"); then
  echo "the planted temporaries passed the check"
  exit 1
fi
echo "$output"
expected=(
  "planted.cpp:2: a lambda with captures"
  "planted.cpp:4: a lambda with captures"
  "planted.cpp:5: a braced list"
  "planted.cpp:6: a braced list"
  "planted.cpp:7: a braced list"
  "planted.cpp:8: a temporary future"
  "planted.cpp:9: a lambda with captures"
  "planted.cpp:19: a braced list"
)
for line in "${expected[@]}"; do
  grep -qF "$line" <<< "$output" || { echo "not found: $line"; exit 1; }
done
found=$(grep -c ': a .* in a statement that awaits' <<< "$output")
if [ "$found" -ne "${#expected[@]}" ]; then
  echo "expected ${#expected[@]} findings, got $found (a safe form was refused)"
  exit 1
fi
