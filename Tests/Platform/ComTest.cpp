// The apartment is per thread, so every case runs on a thread of its own and starts outside any
// apartment, whatever an earlier case left behind.

#include "Platform/Com.h"

#include "TestSupport/SystemFacts.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <thread>

namespace {

void OnFreshThread(const std::function<void()>& body) {
  std::thread thread(body);
  thread.join();
}

TEST(ComApartment, FirstEntryOkFurtherEntriesCounted) {
  OnFreshThread([] {
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // Three entries: after two exits the thread is still inside, so the other kind is refused.
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    CoUninitialize();
    // Now outside: either kind is a first entry again.
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    CoUninitialize();
  });
}

TEST(ComApartment, OtherKindIsRefusedWithoutCounting) {
  OnFreshThread([] {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    CoUninitialize();
    CoUninitialize();  // the refused calls added nothing: this was the last entry
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CoUninitialize();
  });
}

TEST(ComApartment, ExtraUninitializeIsHarmless) {
  OnFreshThread([] {
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    CoUninitialize();
  });
}

TEST(ComApartment, ThreadsAreIndependent) {
  OnFreshThread([] {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    HRESULT other = E_FAIL, otherAgain = E_FAIL;
    OnFreshThread([&] {
      other = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      otherAgain = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      CoUninitialize();
      CoUninitialize();
    });
    EXPECT_EQ(S_OK, other);
    EXPECT_EQ(S_FALSE, otherAgain);
    // The other thread's entries and exits left this thread's apartment as it was.
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    CoUninitialize();
    CoUninitialize();
  });
}

TEST(ComApartment, InvalidArgumentsEnterNothing) {
  if (TestSupport::RunningUnderWine())
    GTEST_SKIP() << "Wine's CoInitializeEx accepts a reserved pointer and unknown flags";
  OnFreshThread([] {
    int reserved = 0;
    EXPECT_EQ(E_INVALIDARG, CoInitializeEx(&reserved, COINIT_MULTITHREADED));
    EXPECT_EQ(E_INVALIDARG, CoInitializeEx(nullptr, 0x100u));
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    CoUninitialize();
  });
}

TEST(ComResult, CodesAndMacros) {
  EXPECT_EQ(static_cast<HRESULT>(0x800401F0u), CO_E_NOTINITIALIZED);
  EXPECT_EQ(static_cast<HRESULT>(0x80010106u), RPC_E_CHANGED_MODE);
  EXPECT_TRUE(SUCCEEDED(S_OK));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  for (HRESULT hr : {E_FAIL, E_POINTER, E_NOINTERFACE, E_INVALIDARG, E_OUTOFMEMORY, CO_E_NOTINITIALIZED,
                     RPC_E_CHANGED_MODE}) {
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_FALSE(SUCCEEDED(hr)) << std::hex << hr;
  }
}

// Thrown as the platform's error, caught by the name COM code catches on every system.
TEST(ComResult, ComErrorCarriesCodeAndText) {
  try {
    throw Platform::ComError(CO_E_NOTINITIALIZED);
  } catch (const _com_error& error) {
    EXPECT_EQ(CO_E_NOTINITIALIZED, error.Error());
  }
  const Platform::ComError error(CO_E_NOTINITIALIZED);
  ASSERT_NE(nullptr, error.ErrorMessage());
  EXPECT_NE(nullptr, std::wcsstr(error.ErrorMessage(), L"apartment"));
  const Platform::ComError unknown(static_cast<HRESULT>(0x8BADF00Du));
  EXPECT_STREQ(L"Unknown error 0x8BADF00D", unknown.ErrorMessage());
  const Platform::ComError copy = unknown;
  EXPECT_EQ(unknown.Error(), copy.Error());
  EXPECT_STREQ(unknown.ErrorMessage(), copy.ErrorMessage());
}

}  // namespace
